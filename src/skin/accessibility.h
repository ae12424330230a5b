// What the skinned windows tell the accessibility services (screen readers and other assistive programs): the role
// and state of each kind of window, its default action, the value of the percentage, and the words that each skin
// image shows, which name the controls made of images. The numbers are the platform's (oleacc.h);
// skin/accessible.cpp holds them to it.
#pragma once

#include <cstddef>

#include "kit/text.h"

enum class AccessibleKind {
  Page,       // a wizard window
  Button,     // CPngButton
  CheckBox,   // CCheckButton
  Link,       // CTextButton
  Text,       // a picture that carries words, or a message
  Graphic,    // a picture without words
  Progress,   // the install percentage
  EditField,  // the path field
};

// What a window knows about itself at the moment it is asked.
struct AccessibleFacts {
  AccessibleKind kind = AccessibleKind::Graphic;
  bool visible = true;  // the window and its parents are shown
  bool enabled = true;
  bool focused = false;    // it has the keyboard focus
  bool checked = false;    // check boxes
  bool isDefault = false;  // the control that Enter presses when no other has the focus
};

// Roles (ROLE_SYSTEM_*).
constexpr long kRoleLink = 0x1E;
constexpr long kRoleDialog = 0x12;
constexpr long kRoleGraphic = 0x28;
constexpr long kRoleStaticText = 0x29;
constexpr long kRoleText = 0x2A;
constexpr long kRolePushButton = 0x2B;
constexpr long kRoleCheckButton = 0x2C;
constexpr long kRoleProgressBar = 0x30;

// States (STATE_SYSTEM_*).
constexpr long kStateUnavailable = 0x1;
constexpr long kStateFocused = 0x4;
constexpr long kStateChecked = 0x10;
constexpr long kStateReadOnly = 0x40;
constexpr long kStateDefault = 0x100;
constexpr long kStateInvisible = 0x8000;
constexpr long kStateFocusable = 0x100000;
constexpr long kStateLinked = 0x400000;

long AccessibleRole(AccessibleKind kind);
long AccessibleState(const AccessibleFacts& facts);

// The default action as a screen reader offers it ("按下" for a button), or nullptr for a window without one.
const wchar_t* AccessibleAction(const AccessibleFacts& facts);

// The value of the install percentage: "94%".
kit::WideText PercentValue(int percent);

// The words that skin image `imageId` shows ("一键安装" for the one-click install button; the name of the window
// action for the two window buttons, which show a sign), or "" for an image no control is named by. They come from
// the table tools/make_skin.py draws the images from (resources/skin_words.inc).
const wchar_t* SkinImageWords(int imageId);
constexpr std::size_t kSkinWordsLines = 4;   // lines of words one image may show
constexpr std::size_t kSkinWordsChars = 64;  // an image's name, joined, with its terminator
