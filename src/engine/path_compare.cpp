#include "engine/path_compare.h"

namespace {

wchar_t FoldAscii(wchar_t c) {
  if (c == L'/') return L'\\';
  return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

kit::WideText Trimmed(const kit::WideText& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && (text[begin] == L' ' || text[begin] == L'\t')) ++begin;
  while (end > begin && (text[end - 1] == L' ' || text[end - 1] == L'\t')) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

kit::WideText WithoutTrailingSeparators(const kit::WideText& path) {
  std::size_t end = path.size();
  while (end > 0 && (path[end - 1] == L'\\' || path[end - 1] == L'/')) --end;
  return path.substr(0, end);
}

bool SamePath(const kit::WideText& a, const kit::WideText& b) {
  const kit::WideText x = WithoutTrailingSeparators(a);
  const kit::WideText y = WithoutTrailingSeparators(b);
  if (x.empty() || x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (FoldAscii(x[i]) != FoldAscii(y[i])) return false;
  }
  return true;
}

bool PointsIntoFolder(const kit::WideText& value, const kit::WideText& dir) {
  const kit::WideText text = Trimmed(value);
  kit::WideText program;
  if (!text.empty() && text[0] == L'"') {
    const std::size_t close = text.find(L'"', 1);
    if (close == kit::WideText::npos) return false;
    program = text.substr(1, close - 1);
  } else {
    program = text;  // the setup program never wrote arguments after an unquoted path
  }
  const std::size_t last = program.find_last_of(L"\\/");
  if (last == kit::WideText::npos || last + 1 == program.size()) return false;
  return SamePath(program.substr(0, last), dir);
}
