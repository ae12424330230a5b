// Text of any length, narrow (code page 936 bytes) or wide, on the heap: the few string operations the programs use.
//
// The standard library's strings come, in a static Windows build, with the library's whole compiled string classes
// and the exception machinery their checks throw through (a quarter of the program). This one does what the code
// asks of it and nothing else; a request for memory that fails ends the process, as an uncaught exception would.
// Header-only and free of <windows.h>: the decision logic uses it in every build.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace kit {

namespace detail {
inline std::size_t Length(const char* s) { return std::strlen(s); }
inline std::size_t Length(const wchar_t* s) { return std::wcslen(s); }
}  // namespace detail

// The length of s, or cap when none of its first cap characters ends it: wcsnlen, which the static runtime would add
// as a copy of its own.
inline std::size_t BoundedLength(const wchar_t* s, std::size_t cap) {
  std::size_t length = 0;
  while (length < cap && s[length] != L'\0') ++length;
  return length;
}

template <class Ch>
class BasicText {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  BasicText() = default;
  BasicText(const Ch* text) { Append(text, detail::Length(text)); }  // NOLINT: converts like a string literal
  BasicText(const Ch* text, std::size_t length) { Append(text, length); }
  BasicText(const Ch* first, const Ch* last) { Append(first, static_cast<std::size_t>(last - first)); }
  BasicText(std::size_t count, Ch fill) { resize(count, fill); }
  BasicText(const BasicText& other) { Append(other.data(), other.m_nSize); }
  BasicText(BasicText&& other) noexcept
      : m_pText(other.m_pText), m_nSize(other.m_nSize), m_nCapacity(other.m_nCapacity) {
    other.m_pText = nullptr;
    other.m_nSize = other.m_nCapacity = 0;
  }
  ~BasicText() { std::free(m_pText); }

  BasicText& operator=(const BasicText& other) {
    if (this != &other) {
      m_nSize = 0;
      Append(other.data(), other.m_nSize);
    }
    return *this;
  }
  BasicText& operator=(BasicText&& other) noexcept {
    if (this != &other) {
      std::free(m_pText);
      m_pText = other.m_pText;
      m_nSize = other.m_nSize;
      m_nCapacity = other.m_nCapacity;
      other.m_pText = nullptr;
      other.m_nSize = other.m_nCapacity = 0;
    }
    return *this;
  }
  BasicText& operator=(const Ch* text) { return *this = BasicText(text); }

  const Ch* c_str() const { return m_pText != nullptr ? m_pText : Empty(); }
  const Ch* data() const { return c_str(); }
  Ch* data() { return m_pText != nullptr ? m_pText : EmptyWritable(); }
  std::size_t size() const { return m_nSize; }
  std::size_t length() const { return m_nSize; }
  bool empty() const { return m_nSize == 0; }
  Ch& operator[](std::size_t i) { return m_pText[i]; }
  const Ch& operator[](std::size_t i) const { return c_str()[i]; }
  Ch& back() { return m_pText[m_nSize - 1]; }
  const Ch& back() const { return m_pText[m_nSize - 1]; }
  const Ch* begin() const { return c_str(); }
  const Ch* end() const { return c_str() + m_nSize; }

  void clear() { resize(0); }
  void reserve(std::size_t capacity) { Grow(capacity); }
  void resize(std::size_t count, Ch fill = Ch()) {
    Grow(count);
    for (std::size_t i = m_nSize; i < count; ++i) m_pText[i] = fill;
    m_nSize = count;
    if (m_pText != nullptr) m_pText[m_nSize] = Ch();
  }
  void push_back(Ch c) { Append(&c, 1); }
  void pop_back() { resize(m_nSize - 1); }

  BasicText& append(const Ch* text, std::size_t length) { return Append(text, length); }
  BasicText& append(const Ch* text) { return Append(text, detail::Length(text)); }
  BasicText& append(const BasicText& text) { return Append(text.data(), text.size()); }
  BasicText& append(std::size_t count, Ch c) {
    for (std::size_t i = 0; i < count; ++i) push_back(c);
    return *this;
  }
  BasicText& operator+=(const BasicText& text) { return append(text); }
  BasicText& operator+=(const Ch* text) { return append(text); }
  BasicText& operator+=(Ch c) {
    push_back(c);
    return *this;
  }

  // The first (last) position of c at or after (at or before) pos; npos when there is none.
  std::size_t find(Ch c, std::size_t pos = 0) const {
    for (std::size_t i = pos; i < m_nSize; ++i) {
      if (m_pText[i] == c) return i;
    }
    return npos;
  }
  std::size_t rfind(Ch c, std::size_t pos = npos) const {
    if (m_nSize == 0) return npos;
    for (std::size_t i = pos < m_nSize ? pos + 1 : m_nSize; i-- > 0;) {
      if (m_pText[i] == c) return i;
    }
    return npos;
  }
  // The last position of any character of set; npos when there is none.
  std::size_t find_last_of(const Ch* set) const {
    for (std::size_t i = m_nSize; i-- > 0;) {
      for (const Ch* c = set; *c != Ch(); ++c) {
        if (m_pText[i] == *c) return i;
      }
    }
    return npos;
  }
  BasicText substr(std::size_t pos, std::size_t count = npos) const {
    if (pos >= m_nSize) return BasicText();
    const std::size_t rest = m_nSize - pos;
    return BasicText(m_pText + pos, count < rest ? count : rest);
  }
  bool StartsWith(const Ch* prefix) const {
    const std::size_t n = detail::Length(prefix);
    return n <= m_nSize && std::memcmp(c_str(), prefix, n * sizeof(Ch)) == 0;
  }

  friend bool operator==(const BasicText& a, const BasicText& b) {
    return a.m_nSize == b.m_nSize && std::memcmp(a.c_str(), b.c_str(), a.m_nSize * sizeof(Ch)) == 0;
  }
  friend bool operator==(const BasicText& a, const Ch* b) {
    const std::size_t n = detail::Length(b);
    return a.m_nSize == n && std::memcmp(a.c_str(), b, n * sizeof(Ch)) == 0;
  }
  friend bool operator==(const Ch* a, const BasicText& b) { return b == a; }
  friend bool operator!=(const BasicText& a, const BasicText& b) { return !(a == b); }
  friend bool operator!=(const BasicText& a, const Ch* b) { return !(a == b); }
  friend BasicText operator+(BasicText a, const BasicText& b) { return a.append(b); }
  friend BasicText operator+(BasicText a, const Ch* b) { return a.append(b); }
  friend BasicText operator+(BasicText a, Ch b) { return a.append(1, b); }
  friend BasicText operator+(const Ch* a, const BasicText& b) { return BasicText(a).append(b); }

 private:
  static const Ch* Empty() {
    static const Ch kEmpty[1] = {};
    return kEmpty;
  }
  static Ch* EmptyWritable() {
    static Ch empty[1] = {};
    empty[0] = Ch();
    return empty;
  }

  // Room for capacity characters and the terminator.
  void Grow(std::size_t capacity) {
    if (m_pText != nullptr && capacity <= m_nCapacity) return;
    std::size_t next = m_nCapacity < 15 ? 15 : m_nCapacity * 2;
    if (next < capacity) next = capacity;
    void* grown = std::realloc(m_pText, (next + 1) * sizeof(Ch));
    if (grown == nullptr) std::abort();
    m_pText = static_cast<Ch*>(grown);
    m_nCapacity = next;
    if (m_nSize == 0) m_pText[0] = Ch();
  }
  BasicText& Append(const Ch* text, std::size_t length) {
    // The text may be this one's own (a += a): its place is found again after the buffer has grown.
    const bool own = m_pText != nullptr && text >= m_pText && text <= m_pText + m_nSize;
    const std::size_t offset = own ? static_cast<std::size_t>(text - m_pText) : 0;
    Grow(m_nSize + length);
    std::memmove(m_pText + m_nSize, own ? m_pText + offset : text, length * sizeof(Ch));
    m_nSize += length;
    m_pText[m_nSize] = Ch();
    return *this;
  }

  Ch* m_pText = nullptr;
  std::size_t m_nSize = 0;
  std::size_t m_nCapacity = 0;
};

using Text = BasicText<char>;
using WideText = BasicText<wchar_t>;

namespace detail {
// Divides magnitude by 10 in place and returns the remainder, by long division over its four 16-bit parts: each step
// divides at most 20 bits, so 32-bit arithmetic does it all. A 64-bit division is, on 32-bit Windows, a call into
// the static runtime's division code (about 1 KiB with its unwind tables), and this is the programs' only one.
inline unsigned DivideByTen(unsigned long long& magnitude) {
  unsigned long long quotient = 0;
  unsigned remainder = 0;
  for (int shift = 48; shift >= 0; shift -= 16) {
    const unsigned part = (remainder << 16) | static_cast<unsigned>((magnitude >> shift) & 0xFFFFu);
    quotient |= static_cast<unsigned long long>(part / 10) << shift;
    remainder = part % 10;
  }
  magnitude = quotient;
  return remainder;
}
}  // namespace detail

// The decimal digits of value, with a '-' before a negative one.
template <class Ch>
BasicText<Ch> Decimal(long long value) {
  Ch digits[24];
  std::size_t n = 0;
  unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value) : value;
  do {
    digits[n++] = static_cast<Ch>('0' + detail::DivideByTen(magnitude));
  } while (magnitude != 0);
  BasicText<Ch> text;
  if (value < 0) text.push_back(static_cast<Ch>('-'));
  while (n > 0) text.push_back(digits[--n]);
  return text;
}

}  // namespace kit
