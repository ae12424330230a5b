#include "checks/path_rules.h"

#include <cstring>

#include "engine/worker_paths.h"
#include "kit/cp936_text.h"
#include "kit/windows_names.h"
#include "setup/setup_config.h"

namespace {

constexpr std::size_t kDriveBytes = 3;  // "C:\"

bool IsIllegalPathChar(char c) {
  switch (c) {
    case '/':
    case '*':
    case ':':
    case '?':
    case '|':
    case '<':
    case '>':
    case '"':
      return true;
    default:
      return false;
  }
}

// Trail bytes of code page 936 are 0x40-0xFE except 0x7F. Every illegal character but '|' lies below that range,
// so a lead byte followed by one of them is a broken sequence, and the byte is tested as a character of its own
// rather than hidden inside it.
bool IsTrailByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x40 && u <= 0xFE && u != 0x7F;
}

std::size_t CharLength(const char* s, std::size_t i) {
  return (cp936::IsLeadByte(s[i]) && IsTrailByte(s[i + 1])) ? 2 : 1;
}

// Characters no file or folder name may hold: the illegal set and the control characters. ('/' and '\' are
// separators by the time a component is looked at.)
bool IsForbiddenNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || (IsIllegalPathChar(c) && c != '/');
}

// One component of a path, between separators: a name the file system can hold.
bool IsUsableName(const char* name, std::size_t length) {
  for (std::size_t i = 0; i < length; i += CharLength(name, i)) {
    if (IsForbiddenNameChar(name[i])) return false;
  }
  // A folder whose name Windows does not keep would be created under another name than the one registered.
  return kit::IsKeptName(name, length);
}

// Where the components that name folders begin: after "X:" of a drive form, after "\\server\share" of a
// network path. npos for a network path without a share; `rooted` false for anything else, whose names are left to
// the drive-form and absoluteness tests that refuse such a path anyway.
std::size_t FirstFolderComponent(const char* dir, std::size_t length, bool& rooted) {
  rooted = true;
  if (length >= 2 && dir[1] == ':' && (length == 2 || dir[2] == '\\')) return 2;
  if (length < 2 || dir[0] != '\\' || dir[1] != '\\') {
    rooted = false;
    return 0;
  }
  std::size_t i = 2;
  for (int part = 0; part < 2; ++part) {
    const std::size_t start = i;
    while (i < length && dir[i] != '\\') i += CharLength(dir, i);
    if (i == start) return cp936::npos;
    if (i < length) ++i;
  }
  return i;
}

}  // namespace

FolderVerdict JudgeInstallFolder(const char* dir, std::size_t longestEntry) {
  char work[kPathBytes];
  const std::size_t given = cp936::Length(dir, kPathBytes);
  if (given >= kPathBytes) return FolderVerdict::TooLong;
  std::memcpy(work, dir, given + 1);
  CutTrailingBlanks(work);
  MakeFinalForm(work);
  const std::size_t length = cp936::Length(work, kPathBytes);

  bool rooted = false;
  const std::size_t first = FirstFolderComponent(work, length, rooted);
  if (first == cp936::npos || (rooted && first >= length)) return FolderVerdict::DriveRoot;
  // The worker joins dir, one separator and the entry.
  if (length + 1 + longestEntry > kPathBytes - 1) return FolderVerdict::TooLong;
  if (!rooted) return FolderVerdict::Usable;
  bool anyFolder = false;
  for (std::size_t start = first; start < length;) {
    std::size_t end = start;
    while (end < length && work[end] != '\\') end += CharLength(work, end);
    if (end > start) {
      if (!IsUsableName(work + start, end - start)) return FolderVerdict::IllegalName;
      anyFolder = true;
    }
    start = end + 1;
  }
  return anyFolder ? FolderVerdict::Usable : FolderVerdict::DriveRoot;
}

bool HasIllegalPathChars(const char* text) {
  // Walking from byte 0 keeps the character boundaries right: a double-byte character that starts at byte 2 has
  // its trail byte at index 3, and that byte is not a character of its own.
  for (std::size_t i = 0; text[i] != '\0'; i += CharLength(text, i)) {
    if (i >= kDriveBytes && IsIllegalPathChar(text[i])) return true;
  }
  return false;
}

bool HasDriveForm(const char* installDir) {
  // Each test reads the next byte only after the previous one was found not to be the terminator.
  return installDir[0] != '\0' && installDir[1] == ':' && installDir[2] == '\\';
}

float MiBFromBytes(std::uint64_t bytes) {
  const auto high = static_cast<std::uint32_t>(bytes >> 32);
  const auto low = static_cast<std::uint32_t>(bytes & 0xFFFFFFFFu);
  return static_cast<float>(static_cast<double>(high) * 4096.0 + static_cast<double>(low) / 1048576.0);
}

kit::WideText IncompleteInstallMessage(std::uint8_t failures) {
  static const struct {
    std::uint8_t bit;
    const wchar_t* name;
  } kKinds[] = {{kPayloadNotWritten, kNotWrittenPayload},
                {kRecordNotWritten, kNotWrittenRecord},
                {kShortcutNotWritten, kNotWrittenShortcut},
                {kRegistryNotWritten, kNotWrittenRegistry}};
  kit::WideText named[2];
  int count = 0;
  for (const auto& kind : kKinds) {
    if ((failures & kind.bit) == 0) continue;
    if (count < 2) named[count] = kind.name;
    ++count;
  }
  if (count == 0) return kit::WideText();
  // Three lines fit the message box: a longer list would be cut off at its bottom.
  kit::WideText what = named[0];
  if (count == 2) what += kIncompleteAnd + named[1];
  if (count > 2) what += kIncompleteComma + named[1] + kIncompleteMore;
  return kIncompleteHeadline + what + kIncompleteTail;
}
