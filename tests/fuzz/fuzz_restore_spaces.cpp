// The silent-mode directory argument after its conversion: RestoreSpaces, then the absolute-path test that decides
// whether the argument is used at all (IsAbsoluteInstallPath).
//
// Input layout: the converted argument, up to its first NUL (any length; the entry refuses more than 259 bytes
// before it gets here, the functions must not care).
#include <cstring>
#include <string>

#include "setup/install_dir.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "X:" and a separator, or two separators, a server name, a separator and a share name; names are split by
// characters, so the trail byte of 禱 (B6 5C) inside a server name is not a separator. Only the first 260 bytes are
// looked at, as the 260-byte buffer of the entry holds no more.
bool Absolute(const std::string& text) {
  const std::string dir = text.substr(0, kPathBytes);
  if (dir.size() >= 3 && IsLetter(dir[0]) && dir[1] == ':' && IsSep(dir[2])) return true;
  if (dir.size() < 2 || !IsSep(dir[0]) || !IsSep(dir[1])) return false;
  const std::vector<fuzz::Char> chars = fuzz::Characters(dir);
  std::size_t k = 2;  // characters 0 and 1 are the two separators
  const auto name = [&]() {
    std::size_t n = 0;
    while (k < chars.size() && !(chars[k].size == 1 && IsSep(dir[chars[k].at]))) ++k, ++n;
    return n;
  };
  if (name() == 0 || k >= chars.size()) return false;
  ++k;  // the separator after the server
  return name() > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputScope scope(data, size);
  const std::string argument(reinterpret_cast<const char*>(data), size);
  const std::string original = argument.substr(0, std::strlen(argument.c_str()));

  fuzz::Note("argument", original);
  fuzz::ExactText text(original);
  const std::size_t length = RestoreSpaces(text.get());
  fuzz::Note("restored", std::string(text.get(), fuzz::TextLength(text.get(), text.size())));
  {
    constexpr const char* kFn = "RestoreSpaces";
    FUZZ_CHECK(kFn, length == original.size());
    FUZZ_CHECK(kFn, text.get()[original.size()] == '\0');
    for (std::size_t i = 0; i < original.size(); ++i) {
      const char want = original[i] == '?' ? ' ' : original[i];
      FUZZ_CHECK(kFn, text.get()[i] == want);
    }
    FUZZ_CHECK(kFn, std::memchr(text.get(), '?', length) == nullptr);
  }

  const std::string restored(text.get(), length);
  FUZZ_CHECK("IsAbsoluteInstallPath", IsAbsoluteInstallPath(text.get()) == Absolute(restored));
  return 0;
}
