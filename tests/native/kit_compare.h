// The programs' own text and list types (kit/text.h, kit/list.h) against the standard library's, so that the tests
// state expectations with std::string and std::vector as they always have, and print both sides when they differ.
#pragma once

#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "kit/list.h"
#include "kit/text.h"

namespace kit {

template <class Ch>
std::basic_string<Ch> Std(const BasicText<Ch>& text) {
  return std::basic_string<Ch>(text.data(), text.size());
}
template <class T>
const T& Std(const T& value) {
  return value;
}
template <class T>
auto Std(const List<T>& list) {
  std::vector<std::decay_t<decltype(Std(list[0]))>> out;
  for (const T& item : list) out.push_back(Std(item));
  return out;
}

template <class Ch>
bool operator==(const BasicText<Ch>& a, const std::basic_string<Ch>& b) {
  return Std(a) == b;
}
template <class Ch>
bool operator==(const std::basic_string<Ch>& a, const BasicText<Ch>& b) {
  return a == Std(b);
}
template <class T, class U>
bool operator==(const List<T>& a, const std::vector<U>& b) {
  return Std(a) == b;
}
template <class T, class U>
bool operator==(const std::vector<U>& a, const List<T>& b) {
  return a == Std(b);
}

inline std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.c_str(); }
inline std::ostream& operator<<(std::ostream& out, const WideText& text) {
  for (const wchar_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out << static_cast<char>(c);
    } else {
      out << "\\x" << std::hex << static_cast<unsigned>(c) << std::dec;
    }
  }
  return out;
}

inline void PrintTo(const Text& text, std::ostream* out) { *out << '"' << text.c_str() << '"'; }
inline void PrintTo(const WideText& text, std::ostream* out) {
  *out << "L\"";
  for (const wchar_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      *out << static_cast<char>(c);
    } else {
      *out << "\\x" << std::hex << static_cast<unsigned>(c) << std::dec;
    }
  }
  *out << '"';
}

}  // namespace kit
