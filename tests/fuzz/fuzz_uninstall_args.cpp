// The uninstaller's command line and its path decisions on any wide text: ParseUninstallArgs, SamePath,
// PointsIntoFolder, IsDriveRoot.
//
// Input layout:
//   [0]      bits 0-3: the argument count (0-15)
//   [1, ...) the arguments as 16-bit little-endian units, each ended by a 0 unit; arguments the input does not
//            have are empty. Arguments 1 and 2 are also used as a registry value and a folder for the path decisions.
#include <cwchar>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tests/native/kit_compare.h"
#include "uninstall/uninstall_plan.h"

namespace {

bool Digits(const std::wstring& text, std::uint32_t& value) {
  if (text.empty() || text.size() > 10) return false;
  unsigned long long n = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    n = n * 10 + static_cast<unsigned>(c - L'0');
  }
  if (n == 0 || n > 0xFFFFFFFFull) return false;
  value = static_cast<std::uint32_t>(n);
  return true;
}

void CheckParse(const std::vector<std::wstring>& args) {
  constexpr const char* kFn = "ParseUninstallArgs";
  std::vector<const wchar_t*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  const UninstallArgs parsed = ParseUninstallArgs(static_cast<int>(argv.size()), argv.data());
  const std::wstring first = args.size() > 1 ? args[1] : L"";
  if (args.size() > 1 && (first == L"-s" || first == L"-S" || first == L"/s" || first == L"/S")) {
    FUZZ_CHECK(kFn, parsed.mode == UninstallMode::Silent && parsed.silent && parsed.valid);
    return;
  }
  if (args.size() < 2 || first != kWorkingCopySwitch) {
    FUZZ_CHECK(kFn, parsed.mode == UninstallMode::Windowed && !parsed.silent && parsed.valid);
    return;
  }
  FUZZ_CHECK(kFn, parsed.mode == UninstallMode::WorkingCopy);
  std::uint32_t pipe = 0, original = 0;
  const bool valid = args.size() == 6 && (args[2] == L"s" || args[2] == L"w") && Digits(args[3], pipe) &&
                     Digits(args[4], original) && !args[5].empty();
  FUZZ_CHECK(kFn, parsed.valid == valid);
  if (valid) {
    FUZZ_CHECK(kFn, parsed.silent == (args[2] == L"s") && parsed.reportPipe == pipe && parsed.original == original &&
                        parsed.folder == args[5]);
  }
}

void CheckPaths(const std::wstring& valueText, const std::wstring& dirText) {
  const kit::WideText value(valueText.data(), valueText.size());
  const kit::WideText dir(dirText.data(), dirText.size());
  FUZZ_CHECK("SamePath", SamePath(value, dir) == SamePath(dir, value));
  // A path whose only difference is a trailing separator or ASCII case is the same path.
  std::wstring upperText = dirText;
  for (auto& c : upperText) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  const kit::WideText upper(upperText.data(), upperText.size());
  FUZZ_CHECK("SamePath", SamePath(dir, upper + L"\\") == SamePath(dir, dir));
  // A program "points into" a folder only when its own folder is that folder: then it is not the folder itself.
  if (PointsIntoFolder(value, dir)) FUZZ_CHECK("PointsIntoFolder", !SamePath(value, dir));
  IsDriveRoot(dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputScope scope(data, size);
  if (size == 0) return 0;
  const std::size_t argc = data[0] & 0x0F;
  std::vector<std::wstring> args(argc);
  std::size_t at = 1;
  for (auto& arg : args) {
    while (at + 1 < size) {
      const wchar_t unit = static_cast<wchar_t>(data[at] | (data[at + 1] << 8));
      at += 2;
      if (unit == 0) break;
      arg.push_back(unit);
    }
  }
  CheckParse(args);
  CheckPaths(argc > 1 ? args[1] : L"", argc > 2 ? args[2] : L"");
  return 0;
}
