#include "skin/accessibility.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "resources/resource.h"
#include "skin/skin_texts.h"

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
    default:
      return false;
  }
}
}  // namespace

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
      return kActionPress;
    case AccessibleKind::CheckBox:
      return facts.checked ? kActionUncheck : kActionCheck;
    case AccessibleKind::Link:
      return kActionFollowLink;
    default:
      return nullptr;
  }
}

kit::WideText PercentValue(int percent) { return kit::Decimal<wchar_t>(percent) + L"%"; }

namespace {

struct SkinWords {
  int imageId;
  bool drawn;  // the image shows the lines (tools/make_skin.py draws them)
  bool read;   // a control made of the image is named by them
  const wchar_t* lines[kSkinWordsLines];
};

constexpr SkinWords kSkinWords[] = {
#include "resources/skin_words.inc"
};

// An image's name: its lines joined by a blank, made when the program is compiled.
struct SpokenWords {
  int imageId;
  wchar_t text[kSkinWordsChars];
};

constexpr bool Fits(const SkinWords& words) {
  std::size_t length = 0;
  for (const wchar_t* line : words.lines) {
    if (line == nullptr) break;
    if (length > 0) ++length;
    while (line[0] != L'\0') ++line, ++length;
  }
  return length < kSkinWordsChars;
}

template <std::size_t N>
constexpr bool EveryNameFits(const SkinWords (&table)[N]) {
  for (const SkinWords& words : table) {
    if (!Fits(words)) return false;
  }
  return true;
}
static_assert(EveryNameFits(kSkinWords), "an image's words, joined, fit kSkinWordsChars");

template <std::size_t N>
constexpr std::array<SpokenWords, N> JoinLines(const SkinWords (&table)[N]) {
  std::array<SpokenWords, N> spoken{};
  for (std::size_t i = 0; i < N; ++i) {
    spoken[i].imageId = table[i].imageId;
    if (!table[i].read) continue;
    std::size_t at = 0;
    for (const wchar_t* line : table[i].lines) {
      if (line == nullptr) break;
      if (at > 0) spoken[i].text[at++] = L' ';
      for (; *line != L'\0'; ++line) spoken[i].text[at++] = *line;
    }
  }
  return spoken;
}

constexpr std::array<SpokenWords, std::size(kSkinWords)> kSpokenWords = JoinLines(kSkinWords);

}  // namespace

const wchar_t* SkinImageWords(int imageId) {
  for (const SpokenWords& words : kSpokenWords) {
    if (words.imageId == imageId) return words.text;
  }
  return L"";
}
