#include "engine/worker_paths.h"

#include <cstring>

#include "kit/cp936_text.h"
#include "setup/edition.h"

namespace {

// Appends `text` (n bytes) at out[length]; false when the result would not leave room for the terminator.
bool Append(char* out, std::size_t cap, std::size_t& length, const char* text, std::size_t n) {
  if (length + n + 1 > cap) return false;
  std::memcpy(out + length, text, n);
  length += n;
  out[length] = '\0';
  return true;
}

bool Append(char* out, std::size_t cap, std::size_t& length, const char* text) {
  return Append(out, cap, length, text, std::strlen(text));
}

bool Fail(char* out, std::size_t cap) {
  if (cap > 0) out[0] = '\0';
  return false;
}

}  // namespace

void CutTrailingBlanks(char (&dir)[kPathBytes]) {
  std::size_t length = cp936::Length(dir, kPathBytes);
  // A trail byte is never 0x20, so a byte-wise cut cannot split a character.
  while (length > 1 && dir[length - 1] == ' ') dir[--length] = '\0';
}

void MakeWorkerForm(char (&dir)[kPathBytes], char (&backslashCopy)[kPathBytes]) {
  dir[kPathBytes - 1] = '\0';
  std::memcpy(backslashCopy, dir, kPathBytes);
  cp936::ReplaceChar(backslashCopy, kPathBytes, '/', '\\');
  cp936::ReplaceChar(dir, kPathBytes, '\\', '/');
  if (!cp936::EndsWithChar(dir, kPathBytes, '/')) {
    std::size_t length = cp936::Length(dir, kPathBytes);
    Append(dir, kPathBytes, length, "/");
  }
}

void MakeFinalForm(char (&dir)[kPathBytes]) {
  dir[kPathBytes - 1] = '\0';
  cp936::ReplaceChar(dir, kPathBytes, '/', '\\');
  // Every trailing separator goes (a doubled one typed by the user too), so that paths joined with one '\\' are
  // clean.
  for (std::size_t last = cp936::LastCharIndex(dir, kPathBytes);
       last != cp936::npos && cp936::EndsWithChar(dir, kPathBytes, '\\');
       last = cp936::LastCharIndex(dir, kPathBytes)) {
    dir[last] = '\0';
  }
}

bool JoinPath(char* out, std::size_t cap, const char* dir, const char* tail) {
  std::size_t length = 0;
  if (cap == 0) return false;
  out[0] = '\0';
  if (!Append(out, cap, length, dir) || !Append(out, cap, length, tail)) return Fail(out, cap);
  return length <= kPathBytes - 1 || Fail(out, cap);
}

const char* WithoutLeadingSlash(const char* entry) { return entry[0] == '/' ? entry + 1 : entry; }

bool NamesFolder(const char* entry) { return cp936::EndsWithChar(entry, kPathBytes, '/'); }

std::size_t LongestEntryBytes(const NameSlot* slots, int count) {
  std::size_t longest = 0;
  for (int i = 0; i < count; ++i) {
    const std::size_t length = cp936::Length(slots[i].text, kPathBytes - 1);
    if (length > longest) longest = length;
  }
  return longest;
}

kit::List<std::size_t> ComponentEnds(const char* relative) {
  kit::List<std::size_t> ends;
  const std::size_t length = cp936::Length(relative, kPathBytes);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= length;) {
    if (i == length || relative[i] == '/' || relative[i] == '\\') {
      if (i > start) ends.push_back(i);
      start = i + 1;
      ++i;
    } else {
      i += cp936::CharLength(relative, i, length);
    }
  }
  return ends;
}

kit::Text BackslashForm(const char* path) {
  kit::Text text(path);
  cp936::ReplaceChar(&text[0], text.size(), '/', '\\');
  return text;
}

bool BuildInstalledCommand(char* out, std::size_t cap, const char* dir, const char* entry) {
  const std::size_t entryLength = cp936::Length(entry, kPathBytes);
  std::size_t programLength = cp936::FindChar(entry, kPathBytes, ' ');
  if (programLength == cp936::npos) programLength = entryLength;
  std::size_t length = 0;
  if (cap == 0) return false;
  out[0] = '\0';
  const bool ok = Append(out, cap, length, "\"") && Append(out, cap, length, dir) &&
                  Append(out, cap, length, entry, programLength) && Append(out, cap, length, "\"") &&
                  Append(out, cap, length, entry + programLength, entryLength - programLength);
  return ok || Fail(out, cap);
}

bool BuildIconToolCommand(char (&out)[kIconToolCommandBytes], const char* finalDir, const char* shortcutName,
                          bool use64BitTool) {
  std::size_t length = 0;
  out[0] = '\0';
  const bool ok =
      Append(out, sizeof out, length, "\"") && Append(out, sizeof out, length, finalDir) &&
      Append(out, sizeof out, length, use64BitTool ? "\\" kEditionIconTool64 "\"" : "\\" kEditionIconTool "\"") &&
      Append(out, sizeof out, length, " -install_icon_animation ") && Append(out, sizeof out, length, shortcutName);
  return ok || Fail(out, sizeof out);
}

bool BuildReportCommand(char (&out)[kPathBytes], const char* programPath, const char* args) {
  std::size_t length = 0;
  out[0] = '\0';
  const bool ok = Append(out, sizeof out, length, "\"") && Append(out, sizeof out, length, programPath) &&
                  Append(out, sizeof out, length, "\" ") && Append(out, sizeof out, length, args);
  return ok || Fail(out, sizeof out);
}
