// An earlier installation's record file, any bytes of any size: ParsePreviousRecord, then the two decisions taken
// on its fields (FirstFieldNamesShortcut, FieldNamesSingleItem).
//
// Input layout: the file's bytes, all of them (libFuzzer's buffer is exactly that large, so a read past the file
// is a finding).
#include <cstring>
#include <string>

#include "engine/previous_record.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The field at `offset`: its bytes up to the first NUL or `width`; bytes the file does not have count as NUL.
std::string FieldOf(const std::uint8_t* data, std::size_t size, std::size_t offset, std::size_t width) {
  std::string field;
  for (std::size_t i = offset; i < offset + width && i < size && data[i] != 0; ++i) field += static_cast<char>(data[i]);
  return field;
}

void CheckField(const char* parsed, std::size_t width, const std::string& expected) {
  constexpr const char* kFn = "ParsePreviousRecord";
  FUZZ_CHECK(kFn, parsed[width] == '\0');
  FUZZ_CHECK(kFn, std::string(parsed, fuzz::TextLength(parsed, width + 1)) == expected);
  for (std::size_t i = expected.size(); i <= width; ++i) FUZZ_CHECK(kFn, parsed[i] == '\0');
}

// One file or one key: not empty, and no '\' or '/' as a character of its own.
bool NamesSingleItem(const std::string& field) {
  return !field.empty() && !fuzz::HasSingleByte(field, '\\') && !fuzz::HasSingleByte(field, '/');
}

void CheckDecisions(const std::string& field, bool isShortcutField) {
  fuzz::ExactText exact(field);  // the decisions must not read past the field's terminator
  FUZZ_CHECK("FieldNamesSingleItem", FieldNamesSingleItem(exact.get()) == NamesSingleItem(field));
  if (isShortcutField) {
    const bool inno = field.compare(0, 4, "Inno") == 0;
    FUZZ_CHECK("FirstFieldNamesShortcut", FirstFieldNamesShortcut(exact.get()) == (!field.empty() && !inno));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputScope scope(data, size);
  const PreviousRecord record = ParsePreviousRecord(data, size);
  const std::string shortcut = FieldOf(data, size, 0, 64);
  const std::string name = FieldOf(data, size, 64, 128);
  fuzz::Note("first field", shortcut);
  fuzz::Note("second field", name);
  CheckField(record.shortcutField, 64, shortcut);
  CheckField(record.nameField, 128, name);
  CheckDecisions(shortcut, true);
  CheckDecisions(name, false);

  // A file that cannot be read is handed over as no bytes at all.
  const PreviousRecord none = ParsePreviousRecord(nullptr, size);
  CheckField(none.shortcutField, 64, "");
  CheckField(none.nameField, 128, "");
  return 0;
}
