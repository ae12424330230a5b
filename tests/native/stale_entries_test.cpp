#include "engine/stale_entries.h"

#include <gtest/gtest.h>

namespace {

TEST(StaleEntries, WithoutAnEarlierListEveryFileOfTheFoldersGoes) {
  EXPECT_TRUE(StaleFileGoes("config\\mysettings.ini", false, {}));
}

TEST(StaleEntries, WithAListOnlyNamedFilesGo) {
  const kit::List<kit::Text> earlier = {"config\\old.cfg", "data\\\xB6\x5C.bin"};
  const kit::List<kit::Text> names = StaleFileNames(DefaultSetupConfig(), earlier);
  struct Case {
    const char* path;
    bool goes;
  } cases[] = {
      {"config\\old.cfg", true},          // the earlier list
      {"CONFIG\\OLD.CFG", true},          // ASCII letters without case
      {"data\\\xB6\x5C.bin", true},       // 禱 as written
      {"data\\\xB6\x7C.bin", false},      // another character with the same lead byte
      {"log\\error.log", true},           // a DeleteList file entry
      {"splash.bmp", true},               // "/splash.bmp": the leading '/' dropped
      {"config\\mysettings.ini", false},  // the user's own
      {"data\\save1.sav", false},
      {"log\\mylog.txt", false},
      {"tmp\\gamelist.txt", true},
      {"config", false},  // a DeleteList folder entry is no file name
  };
  for (const Case& c : cases) EXPECT_EQ(StaleFileGoes(c.path, true, names), c.goes) << c.path;
  // Every payload file is named.
  const SetupConfig& config = DefaultSetupConfig();
  ASSERT_GT(config.PayloadTable.count, 0);
  EXPECT_TRUE(StaleFileGoes("unist000.exe", true, names));
}

TEST(StaleEntries, TrailBytesAreNeverFolded) {
  // 0x81 0x41 and 0x81 0x61 are different characters although 'A' and 'a' are the same letter.
  EXPECT_FALSE(SameRelativePath("\x81\x41", "\x81\x61"));
  EXPECT_TRUE(SameRelativePath("a/b", "A\\B"));
  EXPECT_FALSE(SameRelativePath("a", "ab"));
}

}  // namespace
