/*
 * Checks how setup picks its run mode from the command line and turns the configured directory
 * into an absolute path. The functions work on plain buffers and passed-in values: the environment
 * is a lookup made from a map and the current directory is a parameter, so no result depends on
 * the machine. Directory resolution rewrites its buffer in place, which is why the tests look at
 * both the return value and the text left behind.
 */
#include "setup/install_dir.h"
#include "tests/native/kit_compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The vector's size is the argument count. No null pointer follows the last argument, so the
// function under test has to stop at the count.
struct ModeCase {
  std::vector<const wchar_t*> args;
  RunMode expected;
};

// Argument 1 must equal the switch exactly: capitals or a trailing blank give the wizard. With the
// switch in place, a count of exactly 4 selects the given directory, while 2, 3, 5 and 6 fall back
// to the default one.
TEST(SelectRunMode, OnlyArgumentOneAndTheCountDecide) {
  const ModeCase cases[] = {
      {{L"setup.exe"}, RunMode::Wizard},
      {{L"setup.exe", L"/verysilent"}, RunMode::SilentIntoDefaultDir},
      {{L"setup.exe", L"/verysilent", L"D:\\Target"}, RunMode::SilentIntoDefaultDir},
      {{L"setup.exe", L"/verysilent", L"x", L"D:\\Games?Velora"}, RunMode::SilentIntoGivenDir},
      {{L"setup.exe", L"/verysilent", L"a", L"b", L"c"}, RunMode::SilentIntoDefaultDir},
      {{L"setup.exe", L"/verysilent", L"a", L"b", L"c", L"d"}, RunMode::SilentIntoDefaultDir},
      {{L"setup.exe", L"/VERYSILENT"}, RunMode::Wizard},
      {{L"setup.exe", L"/verysilent "}, RunMode::Wizard},
      {{L"setup.exe", L"x", L"/verysilent"}, RunMode::Wizard},
      {{L"setup.exe", L"x", L"/verysilent", L"D:\\x"}, RunMode::Wizard},
  };
  for (const ModeCase& c : cases) {
    EXPECT_EQ(SelectRunMode(static_cast<int>(c.args.size()), c.args.data()), c.expected)
        << "argument count " << c.args.size();
  }
  // With a count of 0 there may be no vector at all, so the count has to be looked at before the
  // pointer is followed.
  EXPECT_EQ(SelectRunMode(0, nullptr), RunMode::Wizard);
}

// The return value is the length of the text, not the number of replacements: 17 bytes here, of
// which 3 were question marks. Trailing blanks are kept.
TEST(RestoreSpaces, TurnsEveryQuestionMarkIntoABlank) {
  char text[32] = "D:\\Games?Velora??";
  EXPECT_EQ(RestoreSpaces(text), 17u);
  EXPECT_STREQ(text, "D:\\Games Velora  ");
  char empty[4] = "";
  EXPECT_EQ(RestoreSpaces(empty), 0u);
  EXPECT_STREQ(empty, "");
}

// A lookup over a table of variables; kept for the whole call it is passed to.
auto Env(std::map<std::string, std::string> vars) {
  // The map is captured by copy, since the parameter is gone once Env returns. Names must match
  // exactly, case included.
  return [vars](const kit::Text& name, kit::Text& value) {
    auto it = vars.find(name.c_str());
    // An unset variable is reported by false and leaves the value alone, which keeps it apart from
    // one that is set but empty.
    if (it == vars.end()) return false;
    value = it->second.c_str();
    return true;
  };
}

struct ResolveCase {
  const char* configured;
  std::map<std::string, std::string> env;
  const char* currentDir;
  const char* expected;
};

// A variable's value is joined to the rest with a single separator, even if it already ends in
// one. An unset variable gives a fixed fallback path and drops the configured tail. A result that
// is still relative is put under the current directory: HOME as "apps" first gives "apps\velora",
// then "D:\work\apps\velora". A leading backslash in the configured text is kept, hence the
// doubled one in that row.
TEST(ResolveInstallDir, ThreeFormsOfTheConfiguredDirectory) {
  const ResolveCase cases[] = {
      {"{PROGRAMFILES}/velora_ds",
       {{"PROGRAMFILES", "C:\\Program Files (x86)"}},
       "D:\\w",
       "C:\\Program Files (x86)\\velora_ds"},
      {"{PROGRAMFILES}/velora_ds", {{"PROGRAMFILES", "C:\\Program Files\\"}}, "D:\\w", "C:\\Program Files\\velora_ds"},
      {"{PROGRAMFILES}/velora_ds", {}, "D:\\w", "C:\\program files\\velora"},
      {"{PROGRAMFILES}/a/b", {{"PROGRAMFILES", "E:\\P"}}, "D:\\w", "E:\\P\\a\\b"},
      {"{PROGRAMFILES}", {{"PROGRAMFILES", "E:\\P"}}, "D:\\w", "E:\\P\\"},
      {"velora", {}, "D:\\work", "D:\\work\\velora"},
      {"velora", {}, "D:\\", "D:\\velora"},
      {"\\velora", {}, "D:\\work", "D:\\work\\\\velora"},
      {"{HOME}/velora", {{"HOME", "apps"}}, "D:\\work", "D:\\work\\apps\\velora"},
      {"E:/Games/velora", {}, "D:\\work", "E:\\Games\\velora"},
      // The separator after the brace is one character even when it is a double-byte one: 東 (96 7C) and
      // 禱 (B6 5C) must not leave a trail byte behind as '|' or '\\'.
      {"{P}\x96\x7Cx", {{"P", "C:\\P"}}, "D:\\w", "C:\\P\\x"},
      {"{P}\xB6\x5Cx", {{"P", "C:\\P"}}, "D:\\w", "C:\\P\\x"},
  };
  for (const ResolveCase& c : cases) {
    char dir[kPathBytes] = {};
    std::strcpy(dir, c.configured);
    EXPECT_TRUE(ResolveInstallDirText(dir, Env(c.env), c.currentDir)) << c.configured;
    EXPECT_STREQ(dir, c.expected) << c.configured;
  }
}

// The first value has 253 bytes and grows to 263 with the separator and "velora_ds"; the long
// current directory grows from 255 to 265. The last row is short but lacks its closing brace,
// which is refused in the same way.
TEST(ResolveInstallDir, ResultsThatDoNotFitLeaveTheBufferUnchanged) {
  const std::string longValue = "C:\\" + std::string(250, 'p');
  const std::string longCwd = "C:\\" + std::string(252, 'w');
  const struct {
    const char* configured;
    std::map<std::string, std::string> env;
    std::string currentDir;
  } cases[] = {
      {"{PROGRAMFILES}/velora_ds", {{"PROGRAMFILES", longValue}}, "D:\\"},
      {"velora_ds", {}, longCwd},
      {"{PROGRAMFILES/velora_ds", {{"PROGRAMFILES", "C:\\P"}}, "D:\\"},
  };
  for (const auto& c : cases) {
    char dir[kPathBytes] = {};
    std::strcpy(dir, c.configured);
    EXPECT_FALSE(ResolveInstallDirText(dir, Env(c.env), c.currentDir.c_str())) << c.configured;
    EXPECT_STREQ(dir, c.configured);
  }
  // 259 bytes exactly still fit.
  char dir[kPathBytes] = "{V}/x";
  // The value has 3 + 254 = 257 bytes, and "\x" brings it to 259, leaving one byte of 260 for the
  // terminator.
  EXPECT_TRUE(ResolveInstallDirText(dir, Env({{"V", "C:\\" + std::string(254, 'v')}}), "D:\\"));
  EXPECT_EQ(std::strlen(dir), 259u);
}

// A drive form needs a letter, a colon and a separator, as "C:Games" depends on the drive's
// current directory. A network form needs both a server and a share that are not empty, so
// "\\srv\" and "\\\share" fail.
TEST(IsAbsoluteInstallPath, DriveAndNetworkFormsOnly) {
  const struct {
    const char* dir;
    bool absolute;
  } cases[] = {
      {"C:\\Games", true},
      {"c:/games", true},
      {"D:\\", true},
      {"\\\\srv\\share", true},
      {"\\\\srv\\share\\velora", true},
      {"", false},
      {"C:", false},
      {"C:Games", false},
      {"Games\\Velora", false},
      {"\\Games", false},
      {"\\\\srv", false},
      {"\\\\srv\\", false},
      {"\\\\\\share", false},
      {"1:\\x", false},
      {"?:\\x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAbsoluteInstallPath(c.dir), c.absolute) << '"' << c.dir << '"';
}

}  // namespace
