// The three forms of the install directory: CutTrailingBlanks, MakeWorkerForm (with its backslash copy) and
// MakeFinalForm, in the worker's order, on any 260-byte buffer.
//
// Input layout: [0, 260) the entry-form InstallDir as it is. A shorter input is padded with NUL; 260 bytes or more
// give a buffer that may hold no terminator at all.
#include <cstring>
#include <string>

#include "engine/worker_paths.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool HasTerminator(const char (&buffer)[kPathBytes]) { return std::memchr(buffer, 0, kPathBytes) != nullptr; }

std::string TextOf(const char (&buffer)[kPathBytes]) {
  return std::string(buffer, fuzz::TextLength(buffer, kPathBytes));
}

// Every double-byte character of `before` is still there, both bytes, at the same place in `after`.
bool DoubleByteCharactersKept(const std::string& before, const std::string& after) {
  bool kept = true;
  fuzz::ForEachChar(before.c_str(), before.size(), [&](fuzz::Char ch) {
    if (ch.size == 2) kept = kept && after.size() >= ch.at + 2 && after.compare(ch.at, 2, before, ch.at, 2) == 0;
  });
  return kept;
}

void CheckCut(const char (&entry)[kPathBytes], const char (&cut)[kPathBytes]) {
  constexpr const char* kFn = "CutTrailingBlanks";
  const std::size_t before = fuzz::TextLength(entry, kPathBytes);
  const std::size_t after = fuzz::TextLength(cut, kPathBytes);
  FUZZ_CHECK(kFn, after <= before);
  FUZZ_CHECK(kFn, before == 0 || after >= 1);  // the first character always stays
  FUZZ_CHECK(kFn, std::memcmp(cut, entry, after) == 0);
  for (std::size_t i = after; i < before; ++i) FUZZ_CHECK(kFn, entry[i] == ' ' && cut[i] == '\0');
  FUZZ_CHECK(kFn, before == kPathBytes || std::memcmp(cut + before, entry + before, kPathBytes - before) == 0);
  FUZZ_CHECK(kFn, after <= 1 || cut[after - 1] != ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputScope scope(data, size);
  fuzz::Fields fields(data, size);
  char entry[kPathBytes];
  fields.Raw(entry, sizeof entry);

  fuzz::Note("entry form", std::string(entry, fuzz::TextLength(entry, kPathBytes)));
  char dir[kPathBytes];
  std::memcpy(dir, entry, sizeof dir);
  CutTrailingBlanks(dir);
  fuzz::Note("blanks cut", TextOf(dir));
  CheckCut(entry, dir);
  // The forms hold at most 259 bytes of text: this is what the worker starts from.
  const std::string text = TextOf(dir).substr(0, kPathBytes - 1);
  const bool full = text.size() == kPathBytes - 1;

  char copy[kPathBytes];
  std::memset(copy, 0x55, sizeof copy);
  MakeWorkerForm(dir, copy);
  {
    constexpr const char* kFn = "MakeWorkerForm";
    FUZZ_CHECK(kFn, HasTerminator(dir));
    FUZZ_CHECK(kFn, HasTerminator(copy));
    const std::string worker = TextOf(dir);
    const std::string backslashes = TextOf(copy);
    fuzz::Note("worker form", worker);
    fuzz::Note("backslash copy", backslashes);
    FUZZ_CHECK(kFn, !fuzz::HasSingleByte(worker, '\\'));
    FUZZ_CHECK(kFn, !fuzz::HasSingleByte(backslashes, '/'));
    // The worker form ends with the separator, unless the text already filled the buffer and there was no room.
    // Checked by bytes: after a text that ends in a lone lead byte (never the result of a code page conversion),
    // the appended '/' reads as that byte's trail.
    FUZZ_CHECK(kFn, full || (!worker.empty() && worker.back() == '/'));
    FUZZ_CHECK(kFn, !full || fuzz::EndsWithSingleByte(text, '/') || worker.size() == text.size());
    // Nothing but separators changes: the worker form is the text with '/' separators and at most one '/' more;
    // the copy is the text with '\' separators and nothing appended.
    const std::string slashed = fuzz::Replaced(text, '\\', '/');
    FUZZ_CHECK(kFn, worker == slashed || worker == slashed + "/");
    FUZZ_CHECK(kFn, worker == slashed + "/" || fuzz::EndsWithSingleByte(slashed, '/') || full);
    FUZZ_CHECK(kFn, backslashes == fuzz::Replaced(text, '/', '\\'));
    FUZZ_CHECK(kFn, DoubleByteCharactersKept(text, worker));
    FUZZ_CHECK(kFn, DoubleByteCharactersKept(text, backslashes));
  }

  const std::string worker = TextOf(dir);
  MakeFinalForm(dir);
  {
    constexpr const char* kFn = "MakeFinalForm";
    FUZZ_CHECK(kFn, HasTerminator(dir));
    const std::string final = TextOf(dir);
    fuzz::Note("final form", final);
    FUZZ_CHECK(kFn, !fuzz::HasSingleByte(final, '/'));
    FUZZ_CHECK(kFn, !fuzz::EndsWithSingleByte(final, '\\'));
    // Only trailing separators are removed from the worker form turned back to '\'.
    const std::string backslashed = fuzz::Replaced(worker, '/', '\\');
    FUZZ_CHECK(kFn, backslashed.compare(0, final.size(), final) == 0);
    for (std::size_t i = final.size(); i < backslashed.size(); ++i) FUZZ_CHECK(kFn, backslashed[i] == '\\');
    FUZZ_CHECK(kFn, DoubleByteCharactersKept(text, final));
  }
  return 0;
}
