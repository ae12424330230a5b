#include "kit/cp936.h"

#include <windows.h>

bool Widen936(const char* text, wchar_t* out, std::size_t cap) {
  if (cap == 0) return false;
  out[0] = L'\0';
  if (text[0] == '\0') return true;
  const int n = MultiByteToWideChar(kCodePage936, 0, text, -1, out, static_cast<int>(cap));
  if (n <= 0) {
    out[0] = L'\0';
    return false;
  }
  return true;
}

kit::WideText Widen936(const kit::Text& text) {
  if (text.empty()) return kit::WideText();
  const int n = MultiByteToWideChar(kCodePage936, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  kit::WideText out(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(kCodePage936, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
  return out;
}

NarrowOutcome Narrow936(const wchar_t* text, char* out, std::size_t cap) {
  if (cap == 0) return NarrowOutcome::TooLong;
  out[0] = '\0';
  BOOL usedDefault = FALSE;
  const int needed = WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0 || static_cast<std::size_t>(needed) > cap) return NarrowOutcome::TooLong;
  WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, text, -1, out, static_cast<int>(cap), nullptr, &usedDefault);
  return usedDefault ? NarrowOutcome::Unconvertible : NarrowOutcome::Ok;
}

kit::Text Narrow936(const kit::WideText& text) {
  if (text.empty()) return kit::Text();
  const int n =
      WideCharToMultiByte(kCodePage936, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  kit::Text out(n > 0 ? n : 0, '\0');
  if (n > 0) {
    WideCharToMultiByte(kCodePage936, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  }
  return out;
}
