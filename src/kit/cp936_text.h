// Scanning narrow code page 936 text by characters.
//
// A double-byte character starts with a lead byte 0x81-0xFE; its trail byte (0x40-0xFE) can equal '\' (0x5C) or
// '|' (0x7C), e.g. 禱 is B6 5C. Anything that looks for a separator or a special character in narrow text must
// therefore step over trail bytes instead of testing every byte.
#pragma once

#include <cstddef>

namespace cp936 {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

inline bool IsLeadByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x81 && u <= 0xFE;
}

// Length of the character that starts at s[i] (1 or 2); a lead byte followed by the terminator or by the end of
// the buffer counts as 1.
inline std::size_t CharLength(const char* s, std::size_t i, std::size_t cap) {
  return (IsLeadByte(s[i]) && i + 1 < cap && s[i + 1] != '\0') ? 2 : 1;
}

// Bounded strlen: at most cap bytes are looked at.
inline std::size_t Length(const char* s, std::size_t cap) {
  std::size_t n = 0;
  while (n < cap && s[n] != '\0') ++n;
  return n;
}

// Replaces every single-byte character `from` by `to` in the NUL-terminated text (trail bytes untouched).
inline void ReplaceChar(char* s, std::size_t cap, char from, char to) {
  for (std::size_t i = 0; i < cap && s[i] != '\0'; i += CharLength(s, i, cap)) {
    if (s[i] == from) s[i] = to;
  }
}

// Index of the first single-byte character c at or after byte index `from`, or npos.
inline std::size_t FindChar(const char* s, std::size_t cap, char c, std::size_t from = 0) {
  for (std::size_t i = 0; i < cap && s[i] != '\0'; i += CharLength(s, i, cap)) {
    if (i >= from && s[i] == c) return i;
  }
  return npos;
}

// Index of the first byte of the last character, or npos for an empty text.
inline std::size_t LastCharIndex(const char* s, std::size_t cap) {
  std::size_t last = npos;
  for (std::size_t i = 0; i < cap && s[i] != '\0'; i += CharLength(s, i, cap)) last = i;
  return last;
}

// True when the last character of the text is the single byte c.
inline bool EndsWithChar(const char* s, std::size_t cap, char c) {
  const std::size_t i = LastCharIndex(s, cap);
  return i != npos && s[i] == c && CharLength(s, i, cap) == 1;
}

}  // namespace cp936
