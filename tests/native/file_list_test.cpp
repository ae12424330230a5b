#include "engine/file_list.h"
#include "tests/native/kit_compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 禱 (B6 5C) and 東 (96 7C): double-byte characters whose trail bytes are '\' and '|'.
const std::string kDao = "\xB6\x5C";
const std::string kDong = "\x96\x7C";

std::vector<std::string> Parse(const std::string& bytes, bool* isList = nullptr) {
  kit::List<kit::Text> paths;
  const bool ok = ParseFileList(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), paths);
  if (isList != nullptr) *isList = ok;
  return kit::Std(paths);
}

std::string Listed(const std::vector<std::string>& lines) {
  std::string bytes = "VeloraFiles 1\r\n";
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

struct LineCase {
  std::string line;
  bool usable;
  const char* why;
};

const LineCase kLines[] = {
    {"velora.exe", true, "a file in the folder"},
    {"config\\setting.ini", true, "a file below a folder"},
    {"data\\sub\\deep\\file.dat", true, "several folders"},
    {"a", true, "one character"},
    {".hidden", true, "a leading dot is a name"},
    {"a.b.c", true, "dots inside"},
    {"with blank\\x y.txt", true, "blanks inside"},
    {"gamelogo\\" + kDao + ".png", true, "a trail byte 5C is no separator"},
    {"gamelogo\\" + kDong + ".png", true, "a trail byte 7C is no forbidden character"},
    {"Velora_Orvan\xD7\xA8\xB0\xE6.lnk", true, "double-byte characters"},
    {"conf\\console.txt", true, "a name that only starts like a device"},
    {"\x80.txt", true, "0x80 is a character of its own"},
    {"", false, "empty"},
    {"\\velora.exe", false, "a leading separator"},
    {"\\\\server\\share\\x", false, "a network path"},
    {"config\\", false, "a trailing separator: an empty last component"},
    {"config\\\\a.txt", false, "an empty component"},
    {".", false, "'.'"},
    {"..", false, "'..'"},
    {"..\\victim.txt", false, "'..' first"},
    {"config\\..\\..\\victim.txt", false, "'..' inside"},
    {"config\\.\\a.txt", false, "'.' inside"},
    {"config\\...", false, "a name ending in '.'"},
    {"config.\\a", false, "a folder ending in '.'"},
    {"a.txt ", false, "a name ending in a blank"},
    {"C:\\Windows\\win.ini", false, "a drive"},
    {"C:x", false, "a drive-relative path"},
    {"a.txt:stream", false, "an alternate stream"},
    {"config/a.txt", false, "'/' is not the list's separator"},
    {"/etc/passwd", false, "a Unix path"},
    {"a*.txt", false, "'*'"},
    {"a?.txt", false, "'?'"},
    {"a\".txt", false, "'\"'"},
    {"a<b", false, "'<'"},
    {"a>b", false, "'>'"},
    {"a|b", false, "'|' as a character of its own"},
    {std::string("a\0b", 3), false, "NUL"},
    {"a\tb", false, "a tab"},
    {"a\rb", false, "CR inside a line"},
    {"a\x1F", false, "a control character"},
    {"a\x7F", false, "DEL"},
    {"a\xFF", false, "0xFF is no character"},
    {"a\xB6", false, "a lead byte without its trail byte"},
    {"a\xB6\x30", false, "a lead byte before a byte that is no trail byte"},
    {"\xB6\\x", true, "B6 5C is one character: one component, not a folder \"\xB6\""},
    {"CON", false, "a device"},
    {"data\\nul.txt", false, "a device with an extension"},
    {"data\\com1", false, "COM1"},
    {"lpt9 .log", false, "a device with a blank before the extension"},
    {"CONOUT$", false, "the console"},
    {std::string(259, 'a'), true, "259 bytes"},
    {std::string(260, 'a'), false, "260 bytes"},
    {std::string(128, 'a') + "\\" + std::string(130, 'b'), true, "259 bytes with a folder"},
    {std::string(129, 'a') + "\\" + std::string(130, 'b'), false, "260 bytes with a folder"},
};

TEST(FileList, JudgesEachLine) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(IsListablePath(c.line.data(), c.line.size()), c.usable);
    // In a list, a usable line is read back as it is, and any other line is left out without spoiling the rest.
    const std::vector<std::string> expected =
        c.usable ? std::vector<std::string>{"before", c.line, "after"} : std::vector<std::string>{"before", "after"};
    bool isList = false;
    EXPECT_EQ(Parse(Listed({"before", c.line, "after"}), &isList), expected);
    EXPECT_TRUE(isList);
  }
}

TEST(FileList, BuildWritesHeaderAndCrLfLines) {
  kit::List<kit::Text> paths;
  paths.push_back("velora.exe");
  paths.push_back("config/setting.ini");
  paths.push_back(kit::Text(("gamelogo/" + kDao + ".png").c_str()));
  EXPECT_EQ(kit::Std(BuildFileList(paths)),
            "VeloraFiles 1\r\nvelora.exe\r\nconfig\\setting.ini\r\ngamelogo\\" + kDao + ".png\r\n");
}

TEST(FileList, BuildLeavesOutWhatNoReaderTakes) {
  kit::List<kit::Text> paths;
  for (const LineCase& c : kLines) paths.push_back(kit::Text(c.line.data(), c.line.size()));
  paths.push_back("\xB6/x");  // '/' after a broken lead byte must not become its trail byte
  paths.push_back("data/../x");
  std::vector<std::string> usable;
  for (const LineCase& c : kLines) {
    if (c.usable) usable.push_back(c.line);
    if (c.line == "config/a.txt") usable.push_back("config\\a.txt");  // the writer turns '/' into the separator
  }
  bool isList = false;
  EXPECT_EQ(Parse(kit::Std(BuildFileList(paths)), &isList), usable);
  EXPECT_TRUE(isList);
  EXPECT_EQ(kit::Std(BuildFileList(kit::List<kit::Text>())), "VeloraFiles 1\r\n");
}

TEST(FileList, ReadsLineEndsAndKeepsOrderAndDuplicates) {
  EXPECT_EQ(Parse("VeloraFiles 1\r\nb\r\na\nb\r\n\r\n\n"), (std::vector<std::string>{"b", "a", "b"}));
  EXPECT_EQ(Parse("VeloraFiles 1\nx\n"), (std::vector<std::string>{"x"}));
  // CR CR LF leaves a CR in the line, which no name holds.
  EXPECT_EQ(Parse("VeloraFiles 1\r\nx\r\r\ny\r\n"), (std::vector<std::string>{"y"}));
}

TEST(FileList, IgnoresALastLineWithoutItsLineEnd) {
  // A list cut short while it was written: "data\geoip.dat" may be cut to "data\geo", a name the product never wrote.
  bool isList = false;
  EXPECT_EQ(Parse("VeloraFiles 1\r\nvelora.exe\r\ndata\\geo", &isList), (std::vector<std::string>{"velora.exe"}));
  EXPECT_TRUE(isList);
  EXPECT_EQ(Parse("VeloraFiles 1\r\nvelora.exe\r", &isList), (std::vector<std::string>{}));
  EXPECT_TRUE(isList);
}

TEST(FileList, WithoutItsHeaderNothingIsAList) {
  const struct {
    std::string bytes;
    bool isList;
  } cases[] = {
      {"", false},
      {"VeloraFiles 1", false},  // the header's line end is part of it
      {"VeloraFiles 1\r", false},
      {"VeloraFiles 1\r\n", true},
      {"VeloraFiles 1\n", true},
      {"VeloraFiles 2\r\nvelora.exe\r\n", false},
      {"VeloraFiles 10\r\nvelora.exe\r\n", false},
      {"veloraFiles 1\r\nvelora.exe\r\n", false},
      {"VeloraFiles 1 \r\nvelora.exe\r\n", false},
      {"\xEF\xBB\xBFVeloraFiles 1\r\nvelora.exe\r\n", false},
      {"velora.exe\r\nVeloraFiles 1\r\n", false},
      {"\r\nVeloraFiles 1\r\nvelora.exe\r\n", false},
      {std::string("VeloraFiles 1\0\r\n", 16), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    bool isList = !c.isList;
    const std::vector<std::string> paths = Parse(c.bytes, &isList);
    EXPECT_EQ(isList, c.isList);
    EXPECT_TRUE(paths.empty());
  }
  kit::List<kit::Text> paths;
  paths.push_back("left over");
  EXPECT_FALSE(ParseFileList(nullptr, 100, paths));
  EXPECT_TRUE(paths.empty());
}

TEST(FileList, ALargerFileIsNoList) {
  std::string bytes = "VeloraFiles 1\r\n";
  while (bytes.size() < kFileListMaxBytes) bytes += "data\\a.dat\r\n";
  bytes.resize(kFileListMaxBytes);
  bytes.replace(bytes.size() - 2, 2, "\r\n");
  bool isList = false;
  EXPECT_FALSE(Parse(bytes, &isList).empty());
  EXPECT_TRUE(isList);
  bytes += "x";
  EXPECT_TRUE(Parse(bytes, &isList).empty());
  EXPECT_FALSE(isList);
}

TEST(FileList, SplitsLinesAtEveryLineFeedEvenAfterALeadByte) {
  // 0x0A is never a trail byte: a lead byte at a line's end breaks that line only, not the next one.
  EXPECT_EQ(Parse("VeloraFiles 1\r\na\xB6\r\nb\r\nc\xB6\nd\r\n"), (std::vector<std::string>{"b", "d"}));
}

}  // namespace
