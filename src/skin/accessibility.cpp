#include "skin/accessibility.h"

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

// The images' names, made when the program is compiled: each read image's lines joined by a blank, one after the
// other in one block of text, each with its terminator (a fixed slot per image would be mostly empty).
constexpr std::size_t JoinedLength(const SkinWords& words) {
  std::size_t length = 0;
  for (const wchar_t* line : words.lines) {
    if (line == nullptr) break;
    if (length > 0) ++length;
    while (line[0] != L'\0') ++line, ++length;
  }
  return length;
}

template <std::size_t N>
constexpr bool EveryNameFits(const SkinWords (&table)[N]) {
  for (const SkinWords& words : table) {
    if (JoinedLength(words) >= kSkinWordsChars) return false;
  }
  return true;
}
static_assert(EveryNameFits(kSkinWords), "an image's words, joined, fit kSkinWordsChars");

template <std::size_t N>
constexpr std::size_t NamesChars(const SkinWords (&table)[N]) {
  std::size_t chars = 1;  // the empty name of an image that is not read
  for (const SkinWords& words : table) {
    if (words.read) chars += JoinedLength(words) + 1;
  }
  return chars;
}

template <std::size_t N, std::size_t Chars>
struct SpokenNames {
  int imageId[N];
  unsigned short at[N];  // where the image's name starts in text; 0, the empty name, for an image not read
  wchar_t text[Chars];
};

template <std::size_t Chars, std::size_t N>
constexpr SpokenNames<N, Chars> JoinLines(const SkinWords (&table)[N]) {
  SpokenNames<N, Chars> names{};
  std::size_t at = 1;
  for (std::size_t i = 0; i < N; ++i) {
    names.imageId[i] = table[i].imageId;
    if (!table[i].read) continue;
    const std::size_t start = at;
    names.at[i] = static_cast<unsigned short>(start);
    for (const wchar_t* line : table[i].lines) {
      if (line == nullptr) break;
      if (at > start) names.text[at++] = L' ';
      for (; *line != L'\0'; ++line) names.text[at++] = *line;
    }
    names.text[at++] = L'\0';
  }
  return names;
}

constexpr auto kSpokenNames = JoinLines<NamesChars(kSkinWords)>(kSkinWords);
static_assert(sizeof kSpokenNames.text / sizeof kSpokenNames.text[0] < 65536, "a name's start fits its slot");

}  // namespace

const wchar_t* SkinImageWords(int imageId) {
  for (std::size_t i = 0; i < std::size(kSpokenNames.imageId); ++i) {
    if (kSpokenNames.imageId[i] == imageId) return kSpokenNames.text + kSpokenNames.at[i];
  }
  return L"";
}
