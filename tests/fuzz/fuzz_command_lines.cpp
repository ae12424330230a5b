// The paths and command lines built from the install directory: JoinPath, BuildInstalledCommand,
// BuildIconToolCommand and BuildReportCommand, with any directory, list entry, arguments and buffer size.
//
// Input layout (missing bytes are NUL):
//   [0]          bit 0: the 64-bit icon tool
//   [1, 3)       buffer size for JoinPath and BuildInstalledCommand, little-endian, taken modulo 1300
//   [3, 303)     directory (worker form, final form or report copy path), up to its first NUL
//   [303, 563)   a list entry: a 260-byte slot as it is, terminated or not
//   [563, 863)   the tail / arguments, up to its first NUL
//   [863, 943)   the shortcut name, up to its first NUL
#include <cstring>
#include <memory>
#include <string>

#include "engine/worker_paths.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// A heap block of exactly `cap` bytes, filled with a marker so that an untouched result is visible.
class OutBuffer {
 public:
  explicit OutBuffer(std::size_t cap) : cap_(cap), bytes_(new char[cap > 0 ? cap : 1]) {
    std::memset(bytes_.get(), 0x7E, cap > 0 ? cap : 1);
  }
  char* get() { return bytes_.get(); }
  std::size_t cap() const { return cap_; }
  bool Terminated() const { return cap_ > 0 && std::memchr(bytes_.get(), 0, cap_) != nullptr; }
  std::string Text() const { return std::string(bytes_.get(), fuzz::TextLength(bytes_.get(), cap_)); }

 private:
  std::size_t cap_;
  std::unique_ptr<char[]> bytes_;
};

// true: the whole expected text, terminated within the buffer; false: an empty text. Either way the result says
// exactly whether the text fits.
void CheckBuilt(const char* fn, bool ok, const OutBuffer& out, const std::string& expected, bool fits,
                const std::string& program) {
  fuzz::Note(std::string(fn) + (ok ? ": built" : ": built (false)"), out.Text());
  fuzz::Note(std::string(fn) + ": expected", expected);
  FUZZ_CHECK(fn, ok == fits);
  if (out.cap() == 0) return;
  FUZZ_CHECK(fn, out.Terminated());
  if (!ok) {
    FUZZ_CHECK(fn, out.Text().empty());
    return;
  }
  const std::string text = out.Text();
  FUZZ_CHECK(fn, text == expected);
  if (!program.empty()) {
    // The program path, verbatim and in quotes, at the start of the command line.
    FUZZ_CHECK(fn, text.size() >= program.size() + 2 && text[0] == '"');
    FUZZ_CHECK(fn, text.compare(1, program.size(), program) == 0 && text[program.size() + 1] == '"');
  }
}

// The entry's program: its text up to the first blank that is a character of its own.
std::size_t ProgramLength(const std::string& entry) {
  std::size_t length = entry.size();
  fuzz::ForEachChar(entry.c_str(), entry.size(), [&](fuzz::Char ch) {
    if (ch.size == 1 && entry[ch.at] == ' ' && ch.at < length) length = ch.at;
  });
  return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputScope scope(data, size);
  fuzz::Fields fields(data, size);
  const bool use64 = (fields.Byte() & 1) != 0;
  const std::size_t cap = fields.Word() % 1300;
  const std::string dirText = fields.Text(300);
  char slot[kPathBytes];
  fields.Raw(slot, sizeof slot);
  const std::string argsText = fields.Text(300);
  const std::string nameText = fields.Text(80);

  const fuzz::ExactText dir(dirText);
  const fuzz::ExactText args(argsText);
  const fuzz::ExactText name(nameText);
  std::unique_ptr<char[]> entry(new char[kPathBytes]);  // a slot of its exact size, as the configuration has it
  std::memcpy(entry.get(), slot, kPathBytes);
  const std::string entryText(slot, fuzz::TextLength(slot, kPathBytes));
  fuzz::Note("directory", dirText);
  fuzz::Note("entry", entryText);
  fuzz::Note("arguments", argsText);
  fuzz::Note("shortcut name", nameText);

  {
    OutBuffer out(cap);
    const bool ok = JoinPath(out.get(), out.cap(), dir.get(), args.get());
    const std::string expected = dirText + argsText;
    CheckBuilt("JoinPath", ok, out, expected, expected.size() + 1 <= cap && expected.size() <= kPathBytes - 1, "");
  }
  {
    OutBuffer out(cap);
    const bool ok = BuildInstalledCommand(out.get(), out.cap(), dir.get(), entry.get());
    const std::size_t programLength = ProgramLength(entryText);
    const std::string program = dirText + entryText.substr(0, programLength);
    const std::string expected = "\"" + program + "\"" + entryText.substr(programLength);
    CheckBuilt("BuildInstalledCommand", ok, out, expected, expected.size() + 1 <= cap, program);
  }
  {
    OutBuffer out(kIconToolCommandBytes);
    auto& fixed = *reinterpret_cast<char(*)[kIconToolCommandBytes]>(out.get());
    const bool ok = BuildIconToolCommand(fixed, dir.get(), name.get(), use64);
    const std::string program = dirText + (use64 ? "\\ZEDurir64.exe" : "\\ZEDurir.exe");
    const std::string expected = "\"" + program + "\" -install_icon_animation " + nameText;
    CheckBuilt("BuildIconToolCommand", ok, out, expected, expected.size() + 1 <= kIconToolCommandBytes, program);
  }
  {
    OutBuffer out(kPathBytes);
    auto& fixed = *reinterpret_cast<char(*)[kPathBytes]>(out.get());
    const bool ok = BuildReportCommand(fixed, dir.get(), args.get());
    const std::string expected = "\"" + dirText + "\" " + argsText;
    CheckBuilt("BuildReportCommand", ok, out, expected, expected.size() + 1 <= kPathBytes, dirText);
  }
  return 0;
}
