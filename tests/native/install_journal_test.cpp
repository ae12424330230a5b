#include "engine/install_journal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Journal Parsed(const std::string& text, bool* ok = nullptr) {
  Journal journal;
  const bool parsed = ParseJournal(text.data(), text.size(), journal);
  if (ok != nullptr) *ok = parsed;
  return journal;
}

bool Parses(const std::string& text) {
  bool ok = false;
  Parsed(text, &ok);
  return ok;
}

const std::string kHead = "VeloraJournal 1\r\n";

TEST(InstallJournal, BuildsAndReadsBackEveryStep) {
  kit::List<JournalLine> lines;
  lines.push_back({JournalStep::MakeFolder, "", "config"});
  lines.push_back({JournalStep::WriteNew, "", "config\\new.cfg"});
  lines.push_back({JournalStep::MoveAside, "a0", "config\\old.cfg"});
  lines.push_back({JournalStep::Place, "s12", "config\\skin\\\xB6\x5C.png"});  // 禱: trail byte 0x5C
  lines.push_back({JournalStep::DropFolder, "", "log\\old"});
  lines.push_back({JournalStep::MoveStale, "a1", "log\\old\\x.log"});
  const kit::Text text = BuildJournal(lines);
  EXPECT_EQ(std::string(text.c_str()),
            kHead +
                "F config\r\nW config\\new.cfg\r\nM a0 config\\old.cfg\r\nP s12 config\\skin\\\xB6\x5C.png\r\n"
                "E log\\old\r\nS a1 log\\old\\x.log\r\n");
  bool ok = false;
  const Journal journal = Parsed(std::string(text.c_str()) + kJournalCommitLine, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(journal.lines.size(), 6u);
  EXPECT_EQ(journal.lines[5].step, JournalStep::MoveStale);
  EXPECT_EQ(journal.lines[1].step, JournalStep::WriteNew);
  EXPECT_EQ(std::string(journal.lines[1].path.c_str()), "config\\new.cfg");
  EXPECT_EQ(journal.lines[2].step, JournalStep::MoveAside);
  EXPECT_EQ(std::string(journal.lines[2].name.c_str()), "a0");
  EXPECT_EQ(std::string(journal.lines[3].path.c_str()), "config\\skin\\\xB6\x5C.png");
  EXPECT_TRUE(journal.committing);
  EXPECT_FALSE(journal.done);
}

TEST(InstallJournal, BuildLeavesOutLinesAReaderWouldRefuse) {
  kit::List<JournalLine> lines;
  lines.push_back({JournalStep::Place, "x1", "a.dll"});
  lines.push_back({JournalStep::Place, "s1", "..\\a.dll"});
  lines.push_back({JournalStep::Place, "s2", "b.dll"});
  EXPECT_EQ(std::string(BuildJournal(lines).c_str()), kHead + "P s2 b.dll\r\n");
}

TEST(InstallJournal, DecisionFollowsCommitAndDone) {
  struct Case {
    const char* name;
    std::string text;
    Recovery expected;
  } cases[] = {
      {"no file content", "", Recovery::Discard},
      {"header cut short", "VeloraJou", Recovery::Discard},
      {"steps only", kHead + "P s0 a.dll\r\n", Recovery::Discard},
      {"new files written, not committed", kHead + "F data\r\nW data\\a.dat\r\n", Recovery::Discard},
      {"last step cut short", kHead + "P s0 a.dll\r\nP s1 b.d", Recovery::Discard},
      {"commit", kHead + "P s0 a.dll\r\ncommit\r\n", Recovery::Complete},
      {"commit cut short", kHead + "P s0 a.dll\r\ncomm", Recovery::Discard},
      {"done", kHead + "P s0 a.dll\r\ncommit\r\ndone\r\n", Recovery::Finish},
      {"done cut short", kHead + "P s0 a.dll\r\ncommit\r\ndon", Recovery::Complete},
      {"another header", "VeloraJournal 2\r\n", Recovery::Leave},
      {"done without commit", kHead + "done\r\n", Recovery::Leave},
      {"a step after commit", kHead + "commit\r\nP s0 a.dll\r\n", Recovery::Leave},
      {"two commits", kHead + "commit\r\ncommit\r\n", Recovery::Leave},
      {"a line after done", kHead + "commit\r\ndone\r\nE x\r\n", Recovery::Leave},
      {"unknown step", kHead + "X s0 a.dll\r\n", Recovery::Leave},
      {"LF only", kHead + "P s0 a.dll\ncommit\r\n", Recovery::Leave},
  };
  for (const Case& c : cases) {
    bool ok = false;
    const Journal journal = Parsed(c.text, &ok);
    EXPECT_EQ(DecideRecovery(ok, journal), c.expected) << c.name;
  }
}

TEST(InstallJournal, StepLinesNeedValidNamesAndPaths) {
  const char* refused[] = {
      "P s0\r\n",          "P s0 \r\n",
      "P s a.dll\r\n",     "P s123456 a.dll\r\n",
      "P t1 a.dll\r\n",    "M a1 \\a.dll\r\n",
      "M a1 a\\\\b\r\n",   "M a1 a\\..\\b\r\n",
      "M a1 ..\r\n",       "M a1 .\\b\r\n",
      "F C:\\Windows\r\n", "F a/b\r\n",
      "F a\\\r\n",         "F a*\r\n",
      "F a|b\r\n",         "F a\x01\r\n",
      "F \xB6\r\n",        "E\r\n",
      "W ..\\a.dll\r\n",   "W\r\n",
  };
  for (const char* line : refused) EXPECT_FALSE(Parses(kHead + line)) << line;
  EXPECT_TRUE(Parses(kHead + "P s1 a b.dll\r\n")) << "a path may hold blanks";
  EXPECT_TRUE(Parses(kHead + "F \xB6\x5C\\\xB6\x7C\r\n")) << "trail bytes 0x5C and 0x7C are parts of characters";
  EXPECT_TRUE(Parses(kHead + "P s99999 a.dll\r\n"));
}

TEST(InstallJournal, PlainRelativePathBounds) {
  const std::string longest(259, 'a');
  EXPECT_TRUE(IsPlainRelativePath(longest.c_str(), longest.size()));
  const std::string tooLong(260, 'a');
  EXPECT_FALSE(IsPlainRelativePath(tooLong.c_str(), tooLong.size()));
  EXPECT_FALSE(IsPlainRelativePath("", 0));
  EXPECT_FALSE(IsPlainRelativePath("a\0b", 3));
  EXPECT_TRUE(IsPlainRelativePath("a..b\\.c", 7));
}

}  // namespace
