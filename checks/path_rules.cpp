#include "checks/path_rules.h"

#include "kit/cp936_text.h"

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

}  // namespace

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
