#include "engine/file_list.h"

#include <cstring>

#include "kit/windows_names.h"

namespace {

bool IsLead(unsigned char u) { return u >= 0x81 && u <= 0xFE; }

// Code page 936 trail bytes: 0x40-0xFE without 0x7F. '\' (0x5C) and '|' (0x7C) are among them; CR, LF and '/' are
// not.
bool IsTrail(unsigned char u) { return u >= 0x40 && u <= 0xFE && u != 0x7F; }

// Single-byte characters no listed path may hold. '\' is the separator and is judged apart; '/' would be one too for
// the system, but the list writes only '\', so a '/' is a sign the line was not written by the setup program.
bool IsForbiddenSingleByte(unsigned char u) {
  if (u < 0x20 || u == 0x7F || u == 0xFF) return true;
  return std::strchr(":/*?\"<>|", static_cast<char>(u)) != nullptr;
}

// One component, between separators: not empty, and a name the system keeps as it is written.
bool IsUsableComponent(const char* name, std::size_t length) { return kit::IsKeptName(name, length); }

}  // namespace

bool IsListablePath(const char* line, std::size_t length) {
  if (line == nullptr || length == 0 || length > kListedPathMaxBytes) return false;
  std::size_t componentStart = 0;
  for (std::size_t i = 0; i < length;) {
    const auto u = static_cast<unsigned char>(line[i]);
    if (IsLead(u)) {
      // A lead byte must have its trail byte within the line; a broken sequence is no text the setup program wrote.
      if (i + 1 >= length || !IsTrail(static_cast<unsigned char>(line[i + 1]))) return false;
      i += 2;
      continue;
    }
    if (u == '\\') {
      if (!IsUsableComponent(line + componentStart, i - componentStart)) return false;
      componentStart = i + 1;
    } else if (IsForbiddenSingleByte(u)) {
      return false;
    }
    ++i;
  }
  return IsUsableComponent(line + componentStart, length - componentStart);
}

kit::Text BuildFileList(const kit::List<kit::Text>& paths) {
  kit::Text list = kFileListHeader;
  list += "\r\n";
  for (const kit::Text& path : paths) {
    kit::Text line = path;
    // '/' is never a trail byte; a lead byte before it is a broken sequence, which must stay broken rather than
    // become a double-byte character with the '\' put in its place.
    bool broken = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto u = static_cast<unsigned char>(line[i]);
      if (IsLead(u)) {
        broken = broken || i + 1 >= line.size() || !IsTrail(static_cast<unsigned char>(line[i + 1]));
        ++i;
      } else if (line[i] == '/') {
        line[i] = '\\';
      }
    }
    if (broken || !IsListablePath(line.c_str(), line.size())) continue;
    list += line;
    list += "\r\n";
  }
  return list;
}

bool ParseFileList(const std::uint8_t* bytes, std::size_t size, kit::List<kit::Text>& paths) {
  paths.clear();
  if (bytes == nullptr || size > kFileListMaxBytes) return false;
  const char* text = reinterpret_cast<const char*>(bytes);
  constexpr std::size_t kHeaderBytes = sizeof kFileListHeader - 1;
  std::size_t at = 0;
  if (size < kHeaderBytes + 1 || std::memcmp(text, kFileListHeader, kHeaderBytes) != 0) return false;
  at = kHeaderBytes;
  if (text[at] == '\r') ++at;
  if (at >= size || text[at] != '\n') return false;
  ++at;
  // Lines are split at every LF byte: 0x0A is never a trail byte, so no double-byte character spans two lines.
  while (at < size) {
    const void* found = std::memchr(text + at, '\n', size - at);
    if (found == nullptr) break;  // the last line has no line end: it may be cut short
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - text);
    std::size_t length = end - at;
    if (length > 0 && text[at + length - 1] == '\r') --length;
    if (IsListablePath(text + at, length)) paths.emplace_back(text + at, length);
    at = end + 1;
  }
  return true;
}
