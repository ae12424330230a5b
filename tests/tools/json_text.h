// JSON string output shared by the probe and the inspector: UTF-16 text as UTF-8, with unpaired surrogates
// kept as \uXXXX escapes (still valid JSON) so that a test sees text exactly as Windows holds it.
#pragma once

#include <cstddef>
#include <string>

namespace json_text {

inline void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

inline void AppendEscapeU(std::string& out, unsigned unit) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u";
  out += kHex[(unit >> 12) & 0xF];
  out += kHex[(unit >> 8) & 0xF];
  out += kHex[(unit >> 4) & 0xF];
  out += kHex[unit & 0xF];
}

inline void AppendJsonString(std::string& out, const wchar_t* p, std::size_t n) {
  out += '"';
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned u = static_cast<unsigned>(p[i]) & 0xFFFF;
    if (u == '"') {
      out += "\\\"";
    } else if (u == '\\') {
      out += "\\\\";
    } else if (u == '\n') {
      out += "\\n";
    } else if (u == '\r') {
      out += "\\r";
    } else if (u == '\t') {
      out += "\\t";
    } else if (u < 0x20) {
      AppendEscapeU(out, u);
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && (static_cast<unsigned>(p[i + 1]) & 0xFC00) == 0xDC00) {
      const unsigned low = static_cast<unsigned>(p[i + 1]) & 0xFFFF;
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendEscapeU(out, u);
    } else {
      AppendUtf8(out, u);
    }
  }
  out += '"';
}

}  // namespace json_text
