/*
 * Tests reading back the first two fields of an uninstall record left by an earlier installation,
 * and the two tests that decide whether those fields name something usable. Records come from
 * BuildUninstallRecord or from byte patterns of chosen length, so the parser is checked against
 * the writer as well as against cut, oversized and absent files.
 */
#include "engine/previous_record.h"
#include "tests/native/kit_compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/install_plan.h"
#include "setup/setup_config.h"

namespace {

std::vector<std::uint8_t> OurRecord() {
  const SetupConfig& c = DefaultSetupConfig();
  return kit::Std(
      BuildUninstallRecord(c.ShortcutName, c.DisplayName, c.UninstallCommands.slots, c.UninstallCommands.count));
}

TEST(PreviousRecord, ReadsBothFieldsOfOurRecord) {
  const auto bytes = OurRecord();
  const PreviousRecord r = ParsePreviousRecord(bytes.data(), bytes.size());
  EXPECT_STREQ(r.shortcutField, "Velora_Orvan专版.lnk");
  EXPECT_STREQ(r.nameField, "Velora_Orvan专版");
  EXPECT_TRUE(FirstFieldNamesShortcut(r.shortcutField));
  EXPECT_TRUE(FieldNamesSingleItem(r.nameField));
}

TEST(PreviousRecord, ShortFilesCountAsNulPadded) {
  std::vector<std::uint8_t> full(192);
  // The pattern holds no zero byte, so strlen of a parsed field tells how many bytes of the file
  // reached it: 65 bytes give 64 and 1.
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<std::uint8_t>('A' + i % 26);
  const struct {
    std::size_t size;
    std::size_t first, second;
  } cases[] = {{0, 0, 0},   {1, 1, 0},      {63, 63, 0},    {64, 64, 0},
               {65, 64, 1}, {191, 64, 127}, {192, 64, 128}, {100000, 64, 128}};
  std::vector<std::uint8_t> huge(100000, 'Z');
  for (const auto& c : cases) {
    // Lengths above 192 need the larger buffer; the bytes behind the two fields are ignored. A
    // full field still ends with a NUL, or strlen could not give 64 and 128.
    const std::uint8_t* data = c.size <= full.size() ? full.data() : huge.data();
    const PreviousRecord r = ParsePreviousRecord(data, c.size);
    EXPECT_EQ(std::strlen(r.shortcutField), c.first) << c.size;
    EXPECT_EQ(std::strlen(r.nameField), c.second) << c.size;
  }
  // A null pointer counts as an empty file even with a nonzero size.
  EXPECT_STREQ(ParsePreviousRecord(nullptr, 50).nameField, "");
}

TEST(PreviousRecord, InnoSetupFilesNameNoShortcutInTheFirstField) {
  const struct {
    const char* first;
    bool namesShortcut;
  } cases[] = {
      {"Inno Setup Uninstall Log (b)", false}, {"Inno", false}, {"inno setup", true}, {"Inn", true}, {"", false},
      {"Velora_Orvan专版.lnk", true}};
  // The field is refused for the prefix "Inno", compared with case: "inno setup" and the shorter
  // "Inn" still name shortcuts.
  for (const auto& c : cases) EXPECT_EQ(FirstFieldNamesShortcut(c.first), c.namesShortcut) << c.first;
}

TEST(PreviousRecord, FieldsThatReachOutsideTheirFolderAreRefused) {
  const struct {
    const char* field;
    bool single;
  } cases[] = {
      {"Velora_Orvan专版", true},
      {"..\\..\\Windows\\x", false},
      {"sub/x", false},
      {"\\", false},
      {"", false},
      {"\xB6\x5C", true},      // 禱: its trail byte is 5C but it is one character, not a separator
      {"\xB6\x5C\\x", false},  // ...followed by a real separator
      {"a\\", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FieldNamesSingleItem(c.field), c.single) << c.field;
}

}  // namespace
