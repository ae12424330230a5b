// What every fuzz target shares: cutting fixed fields out of the input, exactly sized copies (so that AddressSanitizer
// sees a read one byte past a text), a code page 936 character walker of its own, and the check that stops the run
// with a readable report when an invariant breaks.
//
// The walker is written here again on purpose instead of reusing kit/cp936_text.h: the targets judge the logic, and
// a fault in the shared scanner would otherwise agree with itself. It follows the program's rule for narrow text:
// a byte 0x81-0xFE followed by a byte that is neither the terminator nor outside the buffer starts a character of
// two bytes; every other byte is a character of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fuzz {

// The input under test, kept so that a broken invariant can print it together with its own message.
struct CurrentInput {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

inline CurrentInput& Current() {
  static CurrentInput input;
  return input;
}

// Texts a target names for the report of a broken invariant (its decoded fields, the result it got); kept only
// for the input under test.
inline std::vector<std::pair<std::string, std::string>>& Notes() {
  static std::vector<std::pair<std::string, std::string>> notes;
  return notes;
}

inline void Note(const std::string& label, const std::string& text) { Notes().emplace_back(label, text); }

class InputScope {
 public:
  InputScope(const std::uint8_t* data, std::size_t size) {
    Current() = {data, size};
    Notes().clear();
  }
  ~InputScope() { Current() = {}; }
  InputScope(const InputScope&) = delete;
  InputScope& operator=(const InputScope&) = delete;
};

// Hex bytes, 32 to a line; a run of 16 or more equal bytes is shown once with its count ("00 x243"), as the fixed
// fields of most inputs are mostly NUL padding. The crash file that libFuzzer writes holds the whole input.
inline void PrintHex(const char* label, const void* bytes, std::size_t size) {
  constexpr std::size_t kShown = 4096;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  std::fprintf(stderr, "%s (%zu bytes):\n ", label, size);
  std::size_t column = 0;
  for (std::size_t i = 0; i < size;) {
    if (i >= kShown) {
      std::fprintf(stderr, " ... (%zu more bytes)", size - i);
      break;
    }
    std::size_t run = 1;
    while (i + run < size && p[i + run] == p[i]) ++run;
    if (run >= 16) {
      std::fprintf(stderr, " %02X x%zu", p[i], run);
      i += run;
      column += 3;
    } else {
      std::fprintf(stderr, " %02X", p[i]);
      ++i;
      ++column;
    }
    if (column >= 32 && i < size) {
      std::fprintf(stderr, "\n ");
      column = 0;
    }
  }
  std::fprintf(stderr, "\n");
}

// The text in C style: '\\' and '"' escaped, every byte outside printable ASCII written as \xNN.
inline void PrintEscaped(const char* label, const std::string& text) {
  std::fprintf(stderr, "  %s (%zu bytes): \"", label, text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      std::fprintf(stderr, "\\%c", c);
    } else if (u >= 0x20 && u < 0x7F) {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02X", u);
    }
  }
  std::fprintf(stderr, "\"\n");
}

[[noreturn]] inline void Broken(const char* function, const char* invariant, const char* file, int line) {
  std::fprintf(stderr, "\n==== invariant broken in %s: %s\n     (%s:%d)\n", function, invariant, file, line);
  PrintHex("input", Current().data, Current().size);
  for (const auto& note : Notes()) PrintEscaped(note.first.c_str(), note.second);
  std::fflush(stderr);
  std::abort();  // libFuzzer saves the input as a crash file
}

// FUZZ_CHECK(function under test, condition)
#define FUZZ_CHECK(function, condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz::Broken(function, #condition, __FILE__, __LINE__))

// Reads consecutive fixed-size fields; bytes the input does not have count as NUL, bytes left over are ignored.
// Fixed offsets keep a field in place when libFuzzer mutates another one, and make seeds easy to write.
class Fields {
 public:
  Fields(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() {
    const std::uint8_t b = offset_ < size_ ? data_[offset_] : 0;
    ++offset_;
    return b;
  }

  std::uint16_t Word() {  // little-endian
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
  }

  // The next n bytes as they are, NUL or not.
  void Raw(char* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(Byte());
  }

  // The next n bytes as a text: up to the first NUL (a value that came through a C interface holds none).
  std::string Text(std::size_t n) {
    std::string text(n, '\0');
    Raw(&text[0], n);
    return text.substr(0, std::strlen(text.c_str()));
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

// A NUL-terminated copy in a heap block of exactly length + 1 bytes: reading past its terminator is a finding.
class ExactText {
 public:
  explicit ExactText(const std::string& text) : size_(text.size() + 1), bytes_(new char[size_]) {
    std::memcpy(bytes_.get(), text.c_str(), size_);
  }
  char* get() { return bytes_.get(); }
  const char* get() const { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> bytes_;
};

inline bool IsLead(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x81 && u <= 0xFE;
}

inline std::size_t TextLength(const char* s, std::size_t cap) {
  std::size_t n = 0;
  while (n < cap && s[n] != '\0') ++n;
  return n;
}

struct Char {
  std::size_t at;
  std::size_t size;  // 1 or 2
};

// Calls f(Char) for every character of the text that ends at its first NUL or after cap bytes.
template <typename F>
void ForEachChar(const char* s, std::size_t cap, F f) {
  const std::size_t length = TextLength(s, cap);
  for (std::size_t i = 0; i < length;) {
    const std::size_t size = (IsLead(s[i]) && i + 1 < length) ? 2 : 1;
    f(Char{i, size});
    i += size;
  }
}

inline std::vector<Char> Characters(const char* s, std::size_t cap) {
  std::vector<Char> chars;
  chars.reserve(TextLength(s, cap));
  ForEachChar(s, cap, [&](Char ch) { chars.push_back(ch); });
  return chars;
}

inline std::vector<Char> Characters(const std::string& s) { return Characters(s.c_str(), s.size()); }

// True when c occurs as a character of its own (not as the trail byte of a double-byte character).
inline bool HasSingleByte(const char* s, std::size_t cap, char c) {
  bool found = false;
  ForEachChar(s, cap, [&](Char ch) { found = found || (ch.size == 1 && s[ch.at] == c); });
  return found;
}

inline bool HasSingleByte(const std::string& s, char c) { return HasSingleByte(s.c_str(), s.size(), c); }

inline bool EndsWithSingleByte(const char* s, std::size_t cap, char c) {
  Char last{0, 0};
  ForEachChar(s, cap, [&](Char ch) { last = ch; });
  return last.size == 1 && s[last.at] == c;
}

inline bool EndsWithSingleByte(const std::string& s, char c) { return EndsWithSingleByte(s.c_str(), s.size(), c); }

// The text with every single-byte character `from` replaced by `to`.
inline std::string Replaced(const std::string& s, char from, char to) {
  std::string out = s;
  ForEachChar(s.c_str(), s.size(), [&](Char ch) {
    if (ch.size == 1 && out[ch.at] == from) out[ch.at] = to;
  });
  return out;
}

// Every byte of the buffer after its terminator is NUL (the text was cleared before it was written).
inline bool ZeroAfterText(const char* s, std::size_t cap) {
  for (std::size_t i = TextLength(s, cap); i < cap; ++i) {
    if (s[i] != '\0') return false;
  }
  return true;
}

}  // namespace fuzz
