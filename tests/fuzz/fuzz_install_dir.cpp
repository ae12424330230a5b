// ResolveInstallDirText: the configured directory, an environment value and the current directory, all hostile.
//
// Input layout (missing bytes are NUL):
//   [0]          bit 0: the placeholder's variable is defined
//   [1, 261)     the configured InstallDir, 260 bytes as they are (no terminator needed)
//   [261, 661)   the variable's value, up to its first NUL
//   [661, 961)   the current directory, up to its first NUL
#include <cstring>
#include <string>
#include <vector>

#include "setup/install_dir.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr const char* kFn = "ResolveInstallDirText";

struct Expected {
  bool braceClosed = true;
  bool placeholder = false;
  std::string name;
  std::string resolved;  // before the fit test
};

// What the directory must become: '/' turned into '\' by characters, "{NAME}" + one skipped character replaced by
// the value and a single separator (or the fixed fallback), and a text without a drive colon put below the
// current directory.
Expected Resolve(const char (&configured)[kPathBytes], bool defined, const std::string& value, const std::string& cwd) {
  Expected e;
  const std::string entry(configured, fuzz::TextLength(configured, kPathBytes - 1));
  const std::string text = fuzz::Replaced(entry, '/', '\\');
  std::string expanded = text;
  if (!text.empty() && text[0] == '{') {
    e.placeholder = true;
    std::size_t close = std::string::npos;
    std::size_t restStart = text.size();
    const std::vector<fuzz::Char> chars = fuzz::Characters(text);
    for (std::size_t k = 0; k < chars.size(); ++k) {
      if (chars[k].size == 1 && text[chars[k].at] == '}') {
        close = chars[k].at;
        // The rest starts at the second character after the brace: the one right after it (the separator) is
        // skipped whole, also when it is a double-byte character.
        if (k + 2 < chars.size()) restStart = chars[k + 2].at;
        break;
      }
    }
    if (close == std::string::npos) {
      e.braceClosed = false;
      return e;
    }
    e.name = text.substr(1, close - 1);
    if (defined) {
      expanded = value + (fuzz::EndsWithSingleByte(value, '\\') ? "" : "\\") + text.substr(restStart);
    } else {
      expanded = kFallbackInstallDir;
    }
  }
  if (expanded.size() < 2 || expanded[1] != ':') {
    expanded = cwd + (fuzz::EndsWithSingleByte(cwd, '\\') ? "" : "\\") + expanded;
  }
  e.resolved = expanded;
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputScope scope(data, size);
  fuzz::Fields fields(data, size);
  const bool defined = (fields.Byte() & 1) != 0;
  char configured[kPathBytes];
  fields.Raw(configured, sizeof configured);
  const std::string value = fields.Text(400);
  const std::string cwd = fields.Text(300);

  std::vector<std::string> asked;
  const auto env = [&](const kit::Text& name, kit::Text& out) {
    asked.push_back(name.c_str());
    if (!defined) return false;
    out = kit::Text(value.data(), value.size());
    return true;
  };

  fuzz::Note("configured", std::string(configured, fuzz::TextLength(configured, kPathBytes)));
  fuzz::Note(defined ? "value" : "value (variable undefined)", value);
  fuzz::Note("current directory", cwd);

  char dir[kPathBytes];
  std::memcpy(dir, configured, sizeof dir);
  const bool ok = ResolveInstallDirText(dir, env, kit::Text(cwd.data(), cwd.size()));
  fuzz::Note(ok ? "result" : "result (false)", std::string(dir, fuzz::TextLength(dir, kPathBytes)));

  const std::size_t length = fuzz::TextLength(dir, kPathBytes);
  const std::string joinedCwd = cwd + (fuzz::EndsWithSingleByte(cwd, '\\') ? "" : "\\");
  if (ok) {
    FUZZ_CHECK(kFn, length <= kPathBytes - 1);
    FUZZ_CHECK(kFn, dir[1] == ':' || std::string(dir, length).compare(0, joinedCwd.size(), joinedCwd) == 0);
    FUZZ_CHECK(kFn, fuzz::ZeroAfterText(dir, kPathBytes));
  } else {
    FUZZ_CHECK(kFn, std::memcmp(dir, configured, sizeof dir) == 0);
  }

  const Expected e = Resolve(configured, defined, value, cwd);
  fuzz::Note("expected before the fit test", e.resolved);
  // The variable is looked up once, by the name between the braces, and only for a complete placeholder.
  if (e.placeholder && e.braceClosed) {
    FUZZ_CHECK(kFn, asked.size() == 1 && asked[0] == e.name);
  } else {
    FUZZ_CHECK(kFn, asked.empty());
  }
  if (!e.braceClosed) {
    FUZZ_CHECK(kFn, !ok);
    return 0;
  }
  FUZZ_CHECK(kFn, ok == (e.resolved.size() <= kPathBytes - 1));
  if (ok) FUZZ_CHECK(kFn, std::string(dir, length) == e.resolved);
  return 0;
}
