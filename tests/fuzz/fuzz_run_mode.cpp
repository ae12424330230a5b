// SelectRunMode on any wide argument vector.
//
// Input layout:
//   [0]      bits 0-3: the argument count (0-15); bit 4: with a count of 0, no vector at all (null)
//   [1, ...) the arguments as 16-bit little-endian units, each ended by a 0 unit; arguments the input does not
//            have are empty
// Every argument is a heap block of its exact size, and all of them except argument 1 are poisoned: the mode is
// decided by the count and argument 1 alone, so touching any other argument is a finding.
#include <sanitizer/asan_interface.h>

#include <cwchar>
#include <memory>
#include <vector>

#include "setup/install_dir.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr const char* kFn = "SelectRunMode";
constexpr wchar_t kSwitch[] = L"/verysilent";

bool IsSwitch(const std::vector<wchar_t>& arg) {
  const std::size_t n = sizeof kSwitch / sizeof kSwitch[0];  // with the terminator
  if (arg.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (arg[i] != kSwitch[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputScope scope(data, size);
  if (size == 0) return 0;
  const int argc = data[0] & 0x0F;
  const bool nullVector = argc == 0 && (data[0] & 0x10) != 0;

  std::vector<std::vector<wchar_t>> args(static_cast<std::size_t>(argc));
  std::size_t at = 1;
  for (auto& arg : args) {
    while (at + 1 < size) {
      const wchar_t unit = static_cast<wchar_t>(data[at] | (data[at + 1] << 8));
      at += 2;
      if (unit == 0) break;
      arg.push_back(unit);
    }
    arg.push_back(L'\0');
  }

  std::vector<std::unique_ptr<wchar_t[]>> blocks;
  std::unique_ptr<const wchar_t*[]> argv(new const wchar_t*[static_cast<std::size_t>(argc) + 1]);
  for (int k = 0; k < argc; ++k) {
    const std::vector<wchar_t>& arg = args[static_cast<std::size_t>(k)];
    blocks.emplace_back(new wchar_t[arg.size()]);
    std::wmemcpy(blocks.back().get(), arg.data(), arg.size());
    argv[k] = blocks.back().get();
    if (k != 1) ASAN_POISON_MEMORY_REGION(blocks.back().get(), arg.size() * sizeof(wchar_t));
  }
  argv[argc] = nullptr;  // as the platform's vector ends

  const RunMode mode = SelectRunMode(argc, nullVector ? nullptr : argv.get());

  for (int k = 0; k < argc; ++k) {
    ASAN_UNPOISON_MEMORY_REGION(blocks[static_cast<std::size_t>(k)].get(),
                                args[static_cast<std::size_t>(k)].size() * sizeof(wchar_t));
  }

  const bool silent = argc > 1 && IsSwitch(args[1]);
  const RunMode expected =
      !silent ? RunMode::Wizard : (argc == 4 ? RunMode::SilentIntoGivenDir : RunMode::SilentIntoDefaultDir);
  FUZZ_CHECK(kFn, mode == expected);
  return 0;
}
