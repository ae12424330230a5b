/*
 * Checks what the skin's windows tell a screen reader about their controls: role, state, pressing
 * action, percentage text and the words drawn into pictures. The tests share no state and open no
 * window; each hands plain values to a function and compares the answer with what is expected.
 * Most are tables walked by one loop, so a new case is a new row. A failing row is named by its
 * text, its image id or the number of its kind.
 */
#include "skin/accessibility.h"
#include "tests/native/kit_compare.h"

#include <gtest/gtest.h>

#include <string>

#include "resources/resource.h"

namespace {

// One row for each kind named here; a kind added to the enum needs its own row, as nothing in the
// loop notices a missing one.
TEST(Accessibility, RoleOfEachKind) {
  const struct {
    AccessibleKind kind;
    long role;
  } cases[] = {
      {AccessibleKind::Page, kRoleDialog},          {AccessibleKind::Button, kRolePushButton},
      {AccessibleKind::CheckBox, kRoleCheckButton}, {AccessibleKind::Link, kRoleLink},
      {AccessibleKind::Text, kRoleStaticText},      {AccessibleKind::Graphic, kRoleGraphic},
      {AccessibleKind::Progress, kRoleProgressBar}, {AccessibleKind::EditField, kRoleText},
  };
  for (const auto& c : cases) EXPECT_EQ(AccessibleRole(c.kind), c.role) << static_cast<int>(c.kind);
}

// The five flags of a row are, in order, visible, enabled, focused, checked and default. States
// are compared whole, so a surplus bit fails just like a missing one. Being disabled replaces the
// focusable bit with unavailable, whereas a hidden button stays focusable and gains invisible. The
// hidden ticked box, for example, has visible false, enabled true and checked true, and expects
// focusable, checked and invisible together.
TEST(Accessibility, StateFromWhatTheWindowKnows) {
  const long kFocus = kStateFocusable;
  const struct {
    const char* what;
    AccessibleFacts facts;
    long state;
  } cases[] = {
      {"button", {AccessibleKind::Button, true, true, false, false, false}, kFocus},
      {"focused default button",
       {AccessibleKind::Button, true, true, true, false, true},
       kFocus | kStateFocused | kStateDefault},
      {"hidden button", {AccessibleKind::Button, false, true, false, false, false}, kFocus | kStateInvisible},
      {"button of a disabled page", {AccessibleKind::Button, true, false, false, false, false}, kStateUnavailable},
      {"ticked box", {AccessibleKind::CheckBox, true, true, false, true, false}, kFocus | kStateChecked},
      {"cleared box", {AccessibleKind::CheckBox, true, true, true, false, false}, kFocus | kStateFocused},
      {"hidden ticked box",
       {AccessibleKind::CheckBox, false, true, false, true, false},
       kFocus | kStateChecked | kStateInvisible},
      {"link", {AccessibleKind::Link, true, true, false, false, false}, kFocus | kStateLinked},
      {"words of a picture", {AccessibleKind::Text, true, true, false, false, false}, kStateReadOnly},
      {"hidden picture", {AccessibleKind::Graphic, false, true, false, false, false}, kStateReadOnly | kStateInvisible},
      {"percentage", {AccessibleKind::Progress, true, true, false, false, false}, kStateReadOnly},
      {"path field", {AccessibleKind::EditField, true, true, true, false, false}, kFocus | kStateFocused},
      {"page", {AccessibleKind::Page, true, true, false, false, false}, kFocus},
      {"page under a message", {AccessibleKind::Page, true, false, false, false, false}, kStateUnavailable},
      // Only buttons are default, only boxes checked.
      {"default box", {AccessibleKind::CheckBox, true, true, false, false, true}, kFocus},
      {"checked button", {AccessibleKind::Button, true, true, false, true, false}, kFocus},
  };
  for (const auto& c : cases) EXPECT_EQ(AccessibleState(c.facts), c.state) << c.what;
}

// The action names what a press will do, not how things stand: a ticked box offers to untick, a
// cleared one to tick. Kinds that a press does nothing to expect a null pointer rather than an
// empty text.
TEST(Accessibility, DefaultActionSaysWhatPressingDoes) {
  const struct {
    AccessibleKind kind;
    bool checked;
    const wchar_t* action;
  } cases[] = {
      {AccessibleKind::Button, false, L"按下"},   {AccessibleKind::CheckBox, true, L"取消勾选"},
      {AccessibleKind::CheckBox, false, L"勾选"}, {AccessibleKind::Link, false, L"跳转"},
      {AccessibleKind::Text, false, nullptr},     {AccessibleKind::Progress, false, nullptr},
      {AccessibleKind::Page, false, nullptr},     {AccessibleKind::EditField, false, nullptr},
  };
  for (const auto& c : cases) {
    // The rows vary only the kind and the tick, so no other field is set here.
    AccessibleFacts facts;
    facts.kind = c.kind;
    facts.checked = c.checked;
    const wchar_t* action = AccessibleAction(facts);
    if (c.action == nullptr) {
      EXPECT_EQ(action, nullptr) << static_cast<int>(c.kind);
    } else {
      // ASSERT leaves the test at once on null, because building a std::wstring from a null
      // pointer in the next step is undefined.
      ASSERT_NE(action, nullptr) << static_cast<int>(c.kind);
      EXPECT_EQ(std::wstring(action), c.action);
    }
  }
}

// Both ends of the range and a value between: zero still shows its digit, and nothing is padded.
TEST(Accessibility, PercentValue) {
  EXPECT_EQ(PercentValue(0), L"0%");
  EXPECT_EQ(PercentValue(94), L"94%");
  EXPECT_EQ(PercentValue(100), L"100%");
}

TEST(Accessibility, EveryImageThatShowsWordsIsNamedByThem) {
  // The words drawn into the skin images (tools/make_skin.py); the two window buttons show a sign and are named by
  // what they do.
  const struct {
    int image;
    // An empty text marks an image without words.
    const wchar_t* words;
  } cases[] = {
      {IDB_LOGO, L"Velora 网游加速器"},
      {IDB_CLOSE_BUTTON, L"关闭"},
      {IDB_QUICK_INSTALL_BUTTON, L"一键安装"},
      {IDB_MINIMISE_BUTTON, L"最小化"},
      {IDB_CUSTOM_INSTALL_BUTTON, L"自定义安装"},
      {IDB_BROWSE_BUTTON, L"更改目录"},
      {IDB_INSTALL_BUTTON, L"立即安装"},
      {IDB_BACK_BUTTON, L"返回"},
      {IDB_QUIT_BUTTON, L"取消安装"},
      {IDB_CONTINUE_BUTTON, L"继续安装"},
      {IDB_FINISH_BACKGROUND, L"Velora安装完成 正在为您启动 Velora …"},
      {IDB_PROGRESS_BANNER, L"Velora 网游加速 智能选路 · 告别卡顿 · 稳定低延迟"},
      {IDB_WELCOME_NOTICE, L"畅快游戏 低延迟 全球节点 智能加速"},
      {IDB_YES_BUTTON, L"是"},
      {IDB_NO_BUTTON, L"否"},
      {IDB_OK_BUTTON, L"确定"},
      // Backgrounds, frames and the pieces of the progress bar carry no words.
      {IDB_PAGE_BACKGROUND, L""},
      {IDB_CHECK_BOX, L""},
      {IDB_BAR_END, L""},
      {IDB_DIALOG_BACKGROUND, L""},
      {12345, L""},
  };
  // The result goes straight into a std::wstring, which compares the characters instead of the
  // addresses. It also means that images without words, and the bare number in the last row, must
  // yield an empty text and not null.
  for (const auto& c : cases) EXPECT_EQ(std::wstring(SkinImageWords(c.image)), c.words) << c.image;
}

}  // namespace
