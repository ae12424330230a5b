/*
 * Checks how an install folder typed by the user becomes the paths and command lines the worker
 * uses. RunForms takes an entry through the three folder forms in their fixed order; the other
 * tests cover joining, splitting list entries and quoting commands. Two rules run through them
 * all: a result longer than 259 bytes is refused rather than cut, and the second byte of a
 * double-byte character is never taken for a separator.
 */
#include "engine/worker_paths.h"
#include "tests/native/kit_compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The three spellings of one folder: worker with slashes and one at the end, copy with backslashes
// and no separator added, final with backslashes and trailing separators removed.
struct Forms {
  std::string worker, copy, final;
};

Forms RunForms(const char* entry) {
  char dir[kPathBytes] = {};
  std::strcpy(dir, entry);
  char copy[kPathBytes];
  // Blanks have to go before the worker form adds its slash, or they would end up inside the path.
  // An entry of blanks alone keeps one of them.
  CutTrailingBlanks(dir);
  MakeWorkerForm(dir, copy);
  // The worker form must be captured here, because MakeFinalForm rewrites the same buffer in
  // place.
  Forms forms{dir, copy, ""};
  MakeFinalForm(dir);
  forms.final = dir;
  return forms;
}

TEST(WorkerForms, EntryWorkerAndFinalForms) {
  const struct {
    const char* entry;
    Forms expected;
  } cases[] = {
      {"D:\\Games\\Velora  ", {"D:/Games/Velora/", "D:\\Games\\Velora", "D:\\Games\\Velora"}},
      {"D:\\Games\\Velora\\", {"D:/Games/Velora/", "D:\\Games\\Velora\\", "D:\\Games\\Velora"}},
      {"D:/Games/Velora", {"D:/Games/Velora/", "D:\\Games\\Velora", "D:\\Games\\Velora"}},
      {"C:\\Program Files\\velora_ds",
       {"C:/Program Files/velora_ds/", "C:\\Program Files\\velora_ds", "C:\\Program Files\\velora_ds"}},
      {"   ", {" /", " ", " "}},
      // A doubled separator typed by the user leaves no separator behind in the final form.
      {"D:\\Games\\Velora\\\\", {"D:/Games/Velora//", "D:\\Games\\Velora\\\\", "D:\\Games\\Velora"}},
      {"//", {"//", "\\\\", ""}},
      // 禱 (B6 5C) last: its trail byte is not a separator and must survive every form.
      {"D:\\\xB6\x5C", {"D:/\xB6\x5C/", "D:\\\xB6\x5C", "D:\\\xB6\x5C"}},
      {"D:\\\xB6\x5C\\x", {"D:/\xB6\x5C/x/", "D:\\\xB6\x5C\\x", "D:\\\xB6\x5C\\x"}},
  };
  for (const auto& c : cases) {
    const Forms got = RunForms(c.entry);
    EXPECT_EQ(got.worker, c.expected.worker) << c.entry;
    EXPECT_EQ(got.copy, c.expected.copy) << c.entry;
    EXPECT_EQ(got.final, c.expected.final) << c.entry;
  }
}

TEST(WorkerForms, FullBufferGetsNoSeparatorAndNothingFitsBelowIt) {
  char dir[kPathBytes] = {};
  // Fills all 259 usable bytes, so an appended slash would push out the terminator. MakeWorkerForm
  // has to leave the length as it is.
  std::memset(dir, 'a', kPathBytes - 1);
  dir[1] = ':';
  dir[2] = '\\';
  char copy[kPathBytes];
  MakeWorkerForm(dir, copy);
  EXPECT_EQ(std::strlen(dir), kPathBytes - 1);
  char path[kPathBytes];
  EXPECT_FALSE(JoinPath(path, sizeof path, dir, "x"));
  // A refused join leaves an empty string, not half a path.
  EXPECT_STREQ(path, "");
}

TEST(JoinPath, AtMost259Bytes) {
  // 3 + 250 + 1 = 254 bytes, which leaves room for a name of five.
  const std::string dir = "C:/" + std::string(250, 'd') + "/";
  char path[kPathBytes];
  EXPECT_TRUE(JoinPath(path, sizeof path, dir.c_str(), "12345"));  // 254 + 5 = 259
  EXPECT_EQ(std::strlen(path), 259u);
  EXPECT_FALSE(JoinPath(path, sizeof path, dir.c_str(), "123456"));
  char big[600];
  EXPECT_FALSE(JoinPath(big, sizeof big, dir.c_str(), "123456"));  // a bigger buffer does not lift the limit
}

TEST(ListEntries, LeadingSlashAndFolderEntries) {
  EXPECT_STREQ(WithoutLeadingSlash("/log/crash.txt"), "log/crash.txt");
  EXPECT_STREQ(WithoutLeadingSlash("log/error.log"), "log/error.log");
  EXPECT_TRUE(NamesFolder("config/"));
  EXPECT_TRUE(NamesFolder("/config/"));
  EXPECT_FALSE(NamesFolder("log/error.log"));
  EXPECT_FALSE(NamesFolder(""));
}

TEST(PayloadPaths, EveryFolderOnTheWayAndTheFileItself) {
  // Each number is the offset just past a component, so the entry cut there names one folder on
  // the way and, at the last number, the file. For config/skin/default/notice_pic2.png, 6 gives
  // config, 11 gives config/skin and 35 the whole entry.
  const struct {
    const char* entry;
    std::vector<std::size_t> ends;
  } cases[] = {
      {"velora.exe", {10}},   {"config/skin/default/notice_pic2.png", {6, 11, 19, 35}},
      {"a\\b/c", {1, 3, 5}},  {"/log/crash.txt", {4, 14}},  // a leading separator starts no component
      {"tmp/", {3}},          {"", {}},
      {"\xB6\x5C/x", {2, 4}},  // 禱: its trail byte is no separator
  };
  for (const auto& c : cases) EXPECT_EQ(ComponentEnds(c.entry), c.ends) << c.entry;
  EXPECT_EQ(BackslashForm("C:/Program Files/velora_ds/config/a.cfg"), "C:\\Program Files\\velora_ds\\config\\a.cfg");
  EXPECT_EQ(BackslashForm("C:/\xB6\x5C/x"), "C:\\\xB6\x5C\\x");
  EXPECT_EQ(BackslashForm(""), "");
}

TEST(PayloadPaths, LongestEntryOfTheShippedEdition) {
  const SetupConfig& config = DefaultSetupConfig();
  EXPECT_EQ(LongestEntryBytes(config.PayloadTable.slots, config.PayloadTable.count),
            std::strlen("config/skin/default/notice_pic2.png"));
  // With a count of 0 no slot is read.
  EXPECT_EQ(LongestEntryBytes(config.PayloadTable.slots, 0), 0u);
  NameSlot full[1];
  std::memset(full[0].text, 'x', sizeof full[0].text);  // no terminator: read up to 259 bytes
  EXPECT_EQ(LongestEntryBytes(full, 1), kPathBytes - 1);
}

TEST(CommandLines, ProgramPathsAreQuotedAndArgumentsKept) {
  char out[kPathBytes];
  // The quotes close at the first blank of the entry, so only the program gets the folder in
  // front. The arguments follow unchanged, slashes included.
  ASSERT_TRUE(BuildInstalledCommand(out, sizeof out, "C:/Program Files/velora_ds/",
                                    "StatAgent.exe 76275499_2012/2.4801.14500/0 install"));
  EXPECT_STREQ(out, "\"C:/Program Files/velora_ds/StatAgent.exe\" 76275499_2012/2.4801.14500/0 install");
  ASSERT_TRUE(BuildInstalledCommand(out, sizeof out, "D:/v/", "lspUnhook.exe"));
  EXPECT_STREQ(out, "\"D:/v/lspUnhook.exe\"");
  // The folder has 244 bytes; with StatAgent.exe and two quotes the line is already at 259, so the
  // arguments no longer fit.
  const std::string longDir = "C:/" + std::string(240, 'd') + "/";
  EXPECT_FALSE(BuildInstalledCommand(out, sizeof out, longDir.c_str(), "StatAgent.exe 76275499_2012/0 install"));
  EXPECT_STREQ(out, "");

  char icon[kIconToolCommandBytes];
  // The last argument picks ZEDurir64.exe over ZEDurir.exe. The folder needs no trailing separator
  // here, as the command adds its own.
  ASSERT_TRUE(BuildIconToolCommand(icon, "D:\\Apps\\velora_ds", "Velora_Orvan专版", true));
  EXPECT_STREQ(icon, "\"D:\\Apps\\velora_ds\\ZEDurir64.exe\" -install_icon_animation Velora_Orvan专版");
  ASSERT_TRUE(BuildIconToolCommand(icon, "D:\\Apps\\velora_ds", "Velora_Orvan专版", false));
  EXPECT_STREQ(icon, "\"D:\\Apps\\velora_ds\\ZEDurir.exe\" -install_icon_animation Velora_Orvan专版");
  const std::string fits = "C:\\" + std::string(256, 'd');  // 259 bytes: the command needs 309 - 259 = 50 more
  EXPECT_FALSE(BuildIconToolCommand(icon, fits.c_str(), "Velora_Orvan专版", true));

  char report[kPathBytes];
  ASSERT_TRUE(BuildReportCommand(report, "C:\\T\\VeloraReport-0000ABCD\\VerA1.tmp",
                                 "76275499_2012/2.4801.14500/2 startinstall"));
  EXPECT_STREQ(report, "\"C:\\T\\VeloraReport-0000ABCD\\VerA1.tmp\" 76275499_2012/2.4801.14500/2 startinstall");
  // The path takes 232 bytes and its quotes 2; a blank and 41 bytes of arguments make 276, over
  // the limit.
  const std::string longTemp = "C:\\" + std::string(220, 't') + "\\Ver1.tmp";
  EXPECT_FALSE(BuildReportCommand(report, longTemp.c_str(), "76275499_2012/2.4801.14500/2 startinstall"));
}

}  // namespace
