// Whether a folder can hold the installation (JudgeInstallFolder) and the components of a payload path
// (ComponentEnds), on any 260-byte buffer.
//
// Input layout: [0] the longest payload entry's length in bytes (0-255); [1, 261) the folder as the 260-byte
// InstallDir buffer, which may hold no terminator at all. The same bytes, up to their first NUL, are the relative
// path given to ComponentEnds.
#include <cstring>
#include <string>
#include <vector>

#include "checks/path_rules.h"
#include "engine/worker_paths.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/native/kit_compare.h"

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

// The non-empty components of a '\'-separated text, split by the targets' own walker: (start, end) byte offsets.
std::vector<std::pair<std::size_t, std::size_t>> Components(const std::string& text, std::size_t from) {
  std::vector<std::pair<std::size_t, std::size_t>> parts;
  std::size_t start = from;
  fuzz::ForEachChar(text.c_str(), text.size(), [&](fuzz::Char ch) {
    if (ch.at < from) return;
    if (ch.size == 1 && IsSep(text[ch.at])) {
      if (ch.at > start) parts.emplace_back(start, ch.at);
      start = ch.at + 1;
    }
  });
  if (text.size() > start) parts.emplace_back(start, text.size());
  return parts;
}

bool IsDevice(std::string name) {
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" || name == "CONOUT$") {
    return true;
  }
  return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) && name[3] >= '1' &&
         name[3] <= '9';
}

// A name as the file system holds it, judged by the walker of the targets: the function under test may be
// stricter about a lead byte followed by a byte that cannot be a trail byte, never more lenient.
bool NameHoldable(const std::string& name) {
  bool ok = !name.empty() && name.back() != '.' && name.back() != ' ' && !IsDevice(name);
  fuzz::ForEachChar(name.c_str(), name.size(), [&](fuzz::Char ch) {
    const auto u = static_cast<unsigned char>(name[ch.at]);
    if (ch.size == 1 && (u < 0x20 || std::strchr("<>:\"|?*/\\", name[ch.at]) != nullptr)) ok = false;
  });
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputScope scope(data, size);
  fuzz::Fields fields(data, size);
  const std::size_t longest = fields.Byte();
  char dir[kPathBytes];
  fields.Raw(dir, sizeof dir);
  const bool terminated = std::memchr(dir, 0, sizeof dir) != nullptr;
  const std::string text(dir, fuzz::TextLength(dir, sizeof dir));
  fuzz::Note("folder", text);

  // The form the worker will use, by the worker's own functions (fuzzed on their own in the forms target).
  char work[kPathBytes] = {};
  std::memcpy(work, text.data(), terminated ? text.size() : 0);
  CutTrailingBlanks(work);
  MakeFinalForm(work);
  const std::string final(work, fuzz::TextLength(work, sizeof work));
  fuzz::Note("final form", final);

  const FolderVerdict verdict = JudgeInstallFolder(dir, longest);
  fuzz::Note("verdict", std::to_string(static_cast<int>(verdict)));
  {
    constexpr const char* kFn = "JudgeInstallFolder";
    const bool fits = terminated && final.size() + 1 + longest <= kPathBytes - 1;
    const bool drive = final.size() >= 2 && final[1] == ':' && (final.size() == 2 || final[2] == '\\');
    const bool network = final.size() >= 2 && final[0] == '\\' && final[1] == '\\';
    if (!terminated) FUZZ_CHECK(kFn, verdict == FolderVerdict::TooLong);
    if (verdict == FolderVerdict::Usable) FUZZ_CHECK(kFn, fits);
    if (verdict == FolderVerdict::TooLong) FUZZ_CHECK(kFn, !fits);
    if (!drive && !network) FUZZ_CHECK(kFn, verdict == FolderVerdict::Usable || verdict == FolderVerdict::TooLong);
    if (drive) {
      const auto parts = Components(final, 2);
      if (terminated) FUZZ_CHECK(kFn, (verdict == FolderVerdict::DriveRoot) == parts.empty());
      if (verdict == FolderVerdict::Usable) {
        for (const auto& part : parts) {
          FUZZ_CHECK(kFn, NameHoldable(final.substr(part.first, part.second - part.first)));
        }
      }
    }
    // A shorter longest entry never makes a usable folder unusable.
    if (verdict == FolderVerdict::Usable && longest > 0) {
      FUZZ_CHECK(kFn, JudgeInstallFolder(dir, longest - 1) == FolderVerdict::Usable);
    }
  }

  const std::vector<std::size_t> ends = kit::Std(ComponentEnds(dir));
  {
    constexpr const char* kFn = "ComponentEnds";
    const std::string relative = terminated ? text : std::string();
    if (terminated) {
      const auto parts = Components(relative, 0);
      FUZZ_CHECK(kFn, ends.size() == parts.size());
      for (std::size_t i = 0; i < ends.size() && i < parts.size(); ++i) FUZZ_CHECK(kFn, ends[i] == parts[i].second);
    }
    for (std::size_t i = 1; i < ends.size(); ++i) FUZZ_CHECK(kFn, ends[i - 1] < ends[i]);
    for (const std::size_t end : ends) FUZZ_CHECK(kFn, end <= kPathBytes);
  }
  return 0;
}
