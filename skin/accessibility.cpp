/*
 * Turns what a window knows about itself into the numbers and words an assistive program is given.
 * Nothing here touches a window: the results follow from the arguments alone. The caller fills
 * AccessibleFacts, and the kind in it decides which of the other facts count. Input outside the
 * tables ends in a plain fallback: the graphic role, no action or empty words.
 */
#include "skin/accessibility.h"

#include "resources/resource.h"

long AccessibleRole(AccessibleKind kind) {
  switch (kind) {
    case AccessibleKind::Page:
      return kRoleDialog;
    case AccessibleKind::Button:
      return kRolePushButton;
    case AccessibleKind::CheckBox:
      return kRoleCheckButton;
    case AccessibleKind::Link:
      return kRoleLink;
    case AccessibleKind::Text:
      return kRoleStaticText;
    case AccessibleKind::Graphic:
      return kRoleGraphic;
    case AccessibleKind::Progress:
      return kRoleProgressBar;
    case AccessibleKind::EditField:
      return kRoleText;
  }
  // Reached only by a value outside the enumeration; without a default label the compiler can warn
  // when a new kind has no role.
  return kRoleGraphic;
}

namespace {
// The kinds that take the keyboard focus; the others only show something.
bool TakesFocus(AccessibleKind kind) {
  switch (kind) {
    case AccessibleKind::Page:
    case AccessibleKind::Button:
    case AccessibleKind::CheckBox:
    case AccessibleKind::Link:
    case AccessibleKind::EditField:
      return true;
    // A new kind lands here, and is reported as read-only, until it is listed above.
    default:
      return false;
  }
}
}  // namespace

// Adds one bit per fact: a shown, enabled default button with the focus gives 0x100000 + 0x4 +
// 0x100 = 0x100104, and a shown but disabled message 0x1 + 0x40 = 0x41.
long AccessibleState(const AccessibleFacts& facts) {
  long state = 0;
  if (!facts.visible) state |= kStateInvisible;
  if (!facts.enabled) state |= kStateUnavailable;
  if (TakesFocus(facts.kind)) {
    if (facts.enabled) state |= kStateFocusable;
    if (facts.focused) state |= kStateFocused;
  } else {
    state |= kStateReadOnly;
  }
  if (facts.kind == AccessibleKind::Button && facts.isDefault) state |= kStateDefault;
  if (facts.kind == AccessibleKind::CheckBox && facts.checked) state |= kStateChecked;
  if (facts.kind == AccessibleKind::Link) state |= kStateLinked;
  return state;
}

const wchar_t* AccessibleAction(const AccessibleFacts& facts) {
  switch (facts.kind) {
    case AccessibleKind::Button:
      return L"按下";
    case AccessibleKind::CheckBox:
      return facts.checked ? L"取消勾选" : L"勾选";
    case AccessibleKind::Link:
      return L"跳转";
    default:
      return nullptr;
  }
}

kit::WideText PercentValue(int percent) { return kit::Decimal<wchar_t>(percent) + L"%"; }

const wchar_t* SkinImageWords(int imageId) {
  switch (imageId) {
    case IDB_LOGO:
      return L"Velora 网游加速器";
    case IDB_CLOSE_BUTTON:
      return L"关闭";
    case IDB_QUICK_INSTALL_BUTTON:
      return L"一键安装";
    case IDB_MINIMISE_BUTTON:
      return L"最小化";
    case IDB_CUSTOM_INSTALL_BUTTON:
      return L"自定义安装";
    case IDB_BROWSE_BUTTON:
      return L"更改目录";
    case IDB_INSTALL_BUTTON:
      return L"立即安装";
    case IDB_BACK_BUTTON:
      return L"返回";
    case IDB_QUIT_BUTTON:
      return L"取消安装";
    case IDB_CONTINUE_BUTTON:
      return L"继续安装";
    case IDB_FINISH_BACKGROUND:
      return L"Velora安装完成 正在为您启动 Velora …";
    case IDB_PROGRESS_BANNER:
      return L"Velora 网游加速 智能选路 · 告别卡顿 · 稳定低延迟";
    case IDB_WELCOME_NOTICE:
      return L"畅快游戏 低延迟 全球节点 智能加速";
    case IDB_YES_BUTTON:
      return L"是";
    case IDB_NO_BUTTON:
      return L"否";
    case IDB_OK_BUTTON:
      return L"确定";
    default:
      // Empty rather than null, so a caller can build a text from it without a test.
      return L"";
  }
}
