// The one place where narrow code page 936 text and wide text meet.
#pragma once

#include <cstddef>
#include "kit/text.h"

constexpr unsigned kCodePage936 = 936;

// Widens NUL-terminated code page 936 text into out (cap wide characters including the terminator).
// False, with out holding "", when the text does not fit.
bool Widen936(const char* text, wchar_t* out, std::size_t cap);
kit::WideText Widen936(const kit::Text& text);

enum class NarrowOutcome {
  Ok,
  TooLong,        // needs more than cap - 1 bytes; out holds ""
  Unconvertible,  // a character has no code page 936 form; out holds the text with '?' in its place
};

// Narrows wide text into out (cap bytes including the terminator), never with best-fit guesses.
NarrowOutcome Narrow936(const wchar_t* text, char* out, std::size_t cap);
kit::Text Narrow936(const kit::WideText& text);
