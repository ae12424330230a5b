#include "uninstall/uninstall_plan.h"
#include "tests/native/kit_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/install_plan.h"

namespace {

const SetupConfig& Config() { return DefaultSetupConfig(); }

// Builds the record from the same configuration that the check compares with, so an unedited copy
// must match in full.
std::vector<std::uint8_t> OurRecord() {
  const SetupConfig& c = Config();
  return kit::Std(
      BuildUninstallRecord(c.ShortcutName, c.DisplayName, c.UninstallCommands.slots, c.UninstallCommands.count));
}

// Clears the whole field before copying, so no bytes of the old text remain behind the terminator.
// Text as long as the field or longer is cut to the width and leaves no terminator. The field must
// lie inside bytes.
void PutText(std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t width, const std::string& text) {
  std::fill(bytes.begin() + offset, bytes.begin() + offset + width, 0);
  std::memcpy(bytes.data() + offset, text.data(), std::min(text.size(), width));
}

TEST(UninstallRecordCheck, JudgesEveryKindOfRecord) {
  using Edit = std::function<void(std::vector<std::uint8_t>&)>;
  // Offset of command slot k. The shortcut field takes bytes 0 to 63, the name field 64 to 191,
  // and slots of 128 bytes follow: slot 1 starts at 320, and slot 4 ends at 832, the full record
  // size.
  const auto command = [](int k) { return 192 + 128 * static_cast<std::size_t>(k); };
  // A wrong size, or a name field that is empty or unterminated, makes the record Damaged and
  // clears both match flags. Otherwise it stays Usable and the two flags are judged apart, so a
  // changed name does not condemn the commands, nor the reverse. Fields are compared over their
  // full width: one stray byte behind a terminator is already a mismatch.
  const struct {
    const char* what;
    Edit edit;
    RecordState state;
    bool names, commands;
  } cases[] = {
      {"as written", [](auto&) {}, RecordState::Usable, true, true},
      {"empty file", [](auto& b) { b.clear(); }, RecordState::Damaged, false, false},
      {"one byte short", [](auto& b) { b.pop_back(); }, RecordState::Damaged, false, false},
      {"names only", [](auto& b) { b.resize(192); }, RecordState::Damaged, false, false},
      {"one byte long", [](auto& b) { b.push_back(0); }, RecordState::Damaged, false, false},
      {"shortcut field unterminated", [](auto& b) { std::memset(b.data(), 'a', 64); }, RecordState::Damaged, false,
       false},
      {"name field unterminated", [](auto& b) { std::memset(b.data() + 64, 'a', 128); }, RecordState::Damaged, false,
       false},
      {"shortcut field empty", [](auto& b) { PutText(b, 0, 64, ""); }, RecordState::Damaged, false, false},
      {"name field empty", [](auto& b) { PutText(b, 64, 128, ""); }, RecordState::Damaged, false, false},
      {"shortcut climbs out", [](auto& b) { PutText(b, 0, 64, "..\\..\\..\\Windows\\notepad.exe"); },
       RecordState::Usable, false, true},
      {"another product's name", [](auto& b) { PutText(b, 64, 128, "Other"); }, RecordState::Usable, false, true},
      {"a byte after a name's terminator", [](auto& b) { b[63] = 'x'; }, RecordState::Usable, false, true},
      {"report replaced", [&](auto& b) { PutText(b, command(1), 128, "cmd.exe /c del C:\\*"); }, RecordState::Usable,
       true, false},
      {"program elsewhere", [&](auto& b) { PutText(b, command(2), 128, "..\\..\\Windows\\evil.exe"); },
       RecordState::Usable, true, false},
      {"another tag", [&](auto& b) { PutText(b, command(0), 128, "1/2.3"); }, RecordState::Usable, true, false},
      {"arguments added", [&](auto& b) { PutText(b, command(3), 128, "ZEDurir.exe uninstall_icon x"); },
       RecordState::Usable, true, false},
      {"a byte after a command's terminator", [&](auto& b) { b[command(4) + 127] = 'x'; }, RecordState::Usable, true,
       false},
  };
  for (const auto& c : cases) {
    // Every case edits its own fresh record, so no edit leaks into the next case.
    std::vector<std::uint8_t> bytes = OurRecord();
    c.edit(bytes);
    const RecordCheck check = CheckUninstallRecord(bytes.data(), bytes.size(), true, Config());
    EXPECT_EQ(check.state, c.state) << c.what;
    EXPECT_EQ(check.namesMatch, c.names) << c.what;
    EXPECT_EQ(check.commandsMatch, c.commands) << c.what;
  }
  // With the third argument false the result is Missing, whereas an empty record passed with true
  // is Damaged.
  EXPECT_EQ(CheckUninstallRecord(nullptr, 0, false, Config()).state, RecordState::Missing);
  EXPECT_EQ(CheckUninstallRecord(nullptr, 832, true, Config()).state, RecordState::Damaged);  // unreadable
  EXPECT_EQ(ExpectedRecordSize(Config()), 832u);
}

TEST(UninstallCommands, OnlyThisEditionsCommandsFromTheInstallFolder) {
  const RecordCheck ours = CheckUninstallRecord(OurRecord().data(), 832, true, Config());
  const std::string tag = "76275499_2012/2.4801.14500";
  // The commands come out as full quoted paths below the given folder. on64 switches the icon tool
  // from ZEDurir.exe to ZEDurir64.exe; the other two programs are the same on both systems.
  const struct {
    const char* dir;
    bool on64;
    std::vector<std::string> lines;
  } cases[] = {
      {"C:\\Program Files (x86)\\velora_ds",
       true,
       {"\"C:\\Program Files (x86)\\velora_ds\\StatAgent.exe\" " + tag + " uninstall",
        "\"C:\\Program Files (x86)\\velora_ds\\lspUnhook.exe\"",
        "\"C:\\Program Files (x86)\\velora_ds\\ZEDurir64.exe\" uninstall_icon"}},
      {"D:\\v",
       false,
       {"\"D:\\v\\StatAgent.exe\" " + tag + " uninstall", "\"D:\\v\\lspUnhook.exe\"",
        "\"D:\\v\\ZEDurir.exe\" uninstall_icon"}},
      // A drive root gets no second separator.
      {"E:\\",
       true,
       {"\"E:\\StatAgent.exe\" " + tag + " uninstall", "\"E:\\lspUnhook.exe\"",
        "\"E:\\ZEDurir64.exe\" uninstall_icon"}},
  };
  for (const auto& c : cases) {
    const auto commands = BuildUninstallCommands(Config(), ours, c.dir, c.on64);
    std::vector<std::string> lines;
    for (const auto& command : commands) {
      lines.push_back(kit::Std(command.line));
      // The program is the quoted part of its own line.
      EXPECT_EQ("\"" + command.program + "\"", command.line.substr(0, command.program.size() + 2)) << command.line;
    }
    EXPECT_EQ(lines, c.lines) << c.dir;
  }
  // A record whose commands are not ours runs nothing of them, nor does a record that is not usable.
  RecordCheck refused = ours;
  refused.commandsMatch = false;
  EXPECT_TRUE(BuildUninstallCommands(Config(), refused, "C:\\v", true).empty());
  EXPECT_TRUE(BuildUninstallCommands(Config(), RecordCheck{}, "C:\\v", true).empty());
  // A line that would not fit 259 bytes is left out, not cut.
  const std::string deep = "C:\\" + std::string(210, 'd');
  for (const auto& command : BuildUninstallCommands(Config(), ours, deep.c_str(), true)) {
    EXPECT_LT(command.line.size(), 260u);
  }
  EXPECT_EQ(BuildUninstallCommands(Config(), ours, deep.c_str(), true).size(), 2u) << "the report's line is too long";
}

TEST(UninstallRemovalPlan, PayloadFilesFoldersDeepestFirstOwnFileLast) {
  const RemovalPlan plan = BuildRemovalPlan(Config());
  EXPECT_EQ(plan.files.size(), 105u);
  EXPECT_EQ(plan.ownFile, std::string("unist000.exe"));
  EXPECT_EQ(plan.lastFiles, (std::vector<std::string>{"uninstall.lst", "uninstall.dat"}));
  EXPECT_NE(std::find(plan.files.begin(), plan.files.end(), "config\\games\\gamelist.xml"), plan.files.end());
  EXPECT_EQ(std::find(plan.files.begin(), plan.files.end(), "unist000.exe"), plan.files.end());
  for (const auto& f : plan.files) EXPECT_EQ(f.find('/'), std::string::npos) << f;
  std::vector<std::string> sorted = kit::Std(plan.folders);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted,
            (std::vector<std::string>{"config", "config\\games", "config\\locale", "config\\rules", "config\\servers",
                                      "config\\skin", "config\\skin\\default", "data", "gamelogo"}));
  // Every folder comes before the folder that holds it.
  for (std::size_t i = 0; i < plan.folders.size(); ++i) {
    for (std::size_t j = i + 1; j < plan.folders.size(); ++j) {
      EXPECT_NE(kit::Std(plan.folders[j]).rfind(kit::Std(plan.folders[i]) + "\\", 0), 0u)
          << plan.folders[i] << " before its child";
    }
  }
}

TEST(UninstallRemovalPlan, OnlyPlainRelativeEntriesAreUsed) {
  const struct {
    const char* entry;
    bool plain;
  } cases[] = {
      {"velora.exe", true},
      {"config/games/x.xml", true},
      {"a\\b", true},
      {"禱/x.txt", true},  // B6 5C: a trail byte is not a separator
      {"", false},
      {"/velora.exe", false},
      {"\\x", false},
      {"C:\\Windows\\x.dll", false},
      {"C:x", false},
      {"../x", false},
      {"config/../../x", false},
      {"./x", false},
      {"a//b", false},
      {"a/", false},
      {"a/.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainRelativeEntry(c.entry), c.plain) << c.entry;

  SetupConfig config = Config();
  config.PayloadTable.count = 4;
  std::strcpy(config.PayloadTable.slots[0].text, "../outside.dll");
  std::strcpy(config.PayloadTable.slots[1].text, "C:\\Windows\\system.ini");
  std::strcpy(config.PayloadTable.slots[2].text, "禱/x.txt");
  std::strcpy(config.PayloadTable.slots[3].text, "UNIST000.EXE");
  const RemovalPlan plan = BuildRemovalPlan(config);
  EXPECT_EQ(plan.files, std::vector<std::string>{"禱\\x.txt"});
  EXPECT_EQ(plan.folders, std::vector<std::string>{"禱"});
  EXPECT_EQ(plan.ownFile, std::string("UNIST000.EXE"));  // as the payload spells it
  EXPECT_EQ(plan.lastFiles, (std::vector<std::string>{"uninstall.lst", "uninstall.dat"}));
}

TEST(UninstallRemovalPlan, WhatTheFileListNamesGoesTooButNothingTwice) {
  SetupConfig config = Config();
  config.PayloadTable.count = 3;
  std::strcpy(config.PayloadTable.slots[0].text, "velora.exe");
  std::strcpy(config.PayloadTable.slots[1].text, "data/geoip.dat");
  std::strcpy(config.PayloadTable.slots[2].text, "unist000.exe");
  kit::List<kit::Text> listed;
  for (const char* path : {"velora.exe",          // the payload's own
                           "DATA\\GeoIP.dat",     // the same file, in another letter case
                           "old\\legacy.dll",     // what an earlier version wrote
                           "old\\deep\\x.txt",    //
                           "Unist000.exe",        // the uninstaller: it goes last, in its own way
                           "uninstall.dat",       // the record and the list go after every other file
                           "UNINSTALL.LST",       //
                           "..\\victim.txt",      // not listable: never taken, whoever put it there
                           "C:\\Windows\\x.dll",  //
                           "old\\legacy.dll",     // a repeated name is taken again (it is simply absent then)
                           "\xB6\\x.txt"}) {      // B6 5C: one file, no folder
    listed.push_back(path);
  }
  const RemovalPlan plan = BuildRemovalPlan(config, listed);
  EXPECT_EQ(plan.files, (std::vector<std::string>{"velora.exe", "data\\geoip.dat", "old\\legacy.dll",
                                                  "old\\deep\\x.txt", "old\\legacy.dll", "\xB6\\x.txt"}));
  EXPECT_EQ(plan.ownFile, std::string("unist000.exe"));
  EXPECT_EQ(plan.lastFiles, (std::vector<std::string>{"uninstall.lst", "uninstall.dat"}));
  EXPECT_EQ(plan.folders, (std::vector<std::string>{"old\\deep", "data", "old"}));
  // Without a list, the payload alone, as before.
  EXPECT_EQ(BuildRemovalPlan(config).files, (std::vector<std::string>{"velora.exe", "data\\geoip.dat"}));
}

TEST(UninstallPaths, WhatPointsIntoTheInstallFolder) {
  const std::wstring dir = L"C:\\Program Files (x86)\\velora_ds";
  // True needs a file lying directly in the folder: a subfolder, a longer folder name with the
  // same beginning, or the folder itself does not count. Quotes, leading blanks, arguments, slash
  // direction and ASCII case make no difference.
  const struct {
    std::wstring value;
    bool into;
  } cases[] = {
      {L"\"C:\\Program Files (x86)\\velora_ds\\velora.exe\"", true},
      {L"C:\\Program Files (x86)\\velora_ds\\velora.exe", true},  // as older versions wrote it
      {L"  \"c:\\PROGRAM FILES (X86)\\VELORA_DS\\velora.exe\" -min", true},
      {L"C:/Program Files (x86)/velora_ds/velora.exe", true},
      {L"\"D:\\Games\\velora_ds\\velora.exe\"", false},  // another installation
      {L"C:\\Program Files (x86)\\velora_ds\\bin\\velora.exe", false},
      {L"C:\\Program Files (x86)\\velora_ds2\\velora.exe", false},
      {L"C:\\Program Files (x86)\\velora.exe", false},
      {L"\"C:\\Program Files (x86)\\velora_ds\\velora.exe", false},  // unclosed quote
      {L"velora.exe", false},
      {L"C:\\Program Files (x86)\\velora_ds\\", false},
      {L"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PointsIntoFolder(c.value.c_str(), dir.c_str()), c.into) << std::string(c.value.begin(), c.value.end());

  // Case, slash direction and one trailing separator are ignored.
  EXPECT_TRUE(SamePath(L"C:\\A\\b\\", L"c:/a/B"));
  EXPECT_FALSE(SamePath(L"C:\\\u0414", L"C:\\\u0434"));  // only ASCII letters fold: a doubtful case is another folder
  // Two empty paths are not the same, so a folder that is not known never matches another unknown
  // one.
  EXPECT_FALSE(SamePath(L"", L""));
  EXPECT_FALSE(SamePath(L"C:\\a", L"C:\\ab"));

  // A drive counts as a root with or without its separator, and so does a network share. A server
  // name without a share does not.
  const struct {
    std::wstring dir;
    bool root;
  } roots[] = {{L"C:\\", true},
               {L"d:", true},
               {L"C:/", true},
               {L"\\\\srv\\share", true},
               {L"\\\\srv\\share\\", true},
               {L"C:\\v", false},
               {L"\\\\srv", false},
               {L"\\\\srv\\share\\v", false},
               {L"", false}};
  for (const auto& r : roots) EXPECT_EQ(IsDriveRoot(r.dir.c_str()), r.root) << std::string(r.dir.begin(), r.dir.end());
}

TEST(UninstallOutcome, ExitCodesAndClosingTexts) {
  EXPECT_EQ(ExitCodeForRemarks(0), 0);
  EXPECT_EQ(ExitCodeForRemarks(kRemarkCommandsRefused), 17);
  EXPECT_EQ(ExitCodeForRemarks(kRemarkLinks | kRemarkNotRemoved), 28);
  EXPECT_EQ(ExitCodeForRemarks(kRemarkAtRestart), 32);
  EXPECT_EQ(ExitCodeForRemarks(kRemarkAtRestart | kRemarkNotRemoved), 40);
  EXPECT_EQ(ExitCodeForRemarks(kRemarkAll), 47);
  EXPECT_EQ(ExitCodeForRemarks(0x100), 0);  // nothing outside the documented bits

  const struct {
    unsigned remarks;
    std::wstring text;
  } cases[] = {
      {0, L"Velora已成功卸载\n感谢您的使用"},
      {kRemarkCommandsRefused | kRemarkNamesRefused, L"Velora已卸载\n卸载信息已被改动，未运行其中命令"},
      {kRemarkNamesRefused, L"Velora已卸载\n卸载信息已被改动，已按原设置卸载"},
      {kRemarkLinks, L"Velora已卸载\n安装目录中的链接未被跟随"},
      {kRemarkAtRestart, L"Velora已卸载\n部分文件正在使用，将在重启后删除"},
      {kRemarkAtRestart | kRemarkLinks, L"Velora已卸载\n部分文件正在使用，将在重启后删除\n安装目录中的链接未被跟随"},
      {kRemarkAll, L"Velora已卸载\n部分文件正在使用，未能删除\n部分文件正在使用，将在重启后删除"},
      {kRemarkAll & ~kRemarkAtRestart, L"Velora已卸载\n部分文件正在使用，未能删除\n卸载信息已被改动，未运行其中命令"},
  };
  for (const auto& c : cases) EXPECT_EQ(FinishText(c.remarks), c.text) << c.remarks;
  for (unsigned r = 0; r <= kRemarkAll; ++r) {
    const std::wstring text = kit::Std(FinishText(r));
    EXPECT_LE(std::count(text.begin(), text.end(), L'\n'), 2) << "three lines fit the message";
  }
}

TEST(UninstallArgsParse, ModesAndTheWorkingCopyLine) {
  using Args = std::vector<const wchar_t*>;
  // The working copy's line needs exactly these parts: s or w, two numbers from 1 to 4294967295
  // and a folder that is not empty. Any error leaves the mode at WorkingCopy but clears valid, so
  // a broken line does not turn into an ordinary windowed start.
  const struct {
    Args argv;
    UninstallMode mode;
    bool silent, valid;
  } cases[] = {
      {{L"unist000.exe"}, UninstallMode::Windowed, false, true},
      {{L"unist000.exe", L"-s"}, UninstallMode::Silent, true, true},
      {{L"unist000.exe", L"/S"}, UninstallMode::Silent, true, true},
      {{L"unist000.exe", L"-silent"}, UninstallMode::Windowed, false, true},  // unknown: the user is asked
      {{L"unist000.exe", L"/velora-working-copy", L"s", L"12", L"34", L"C:\\v"},
       UninstallMode::WorkingCopy,
       true,
       true},
      {{L"unist000.exe", L"/velora-working-copy", L"w", L"4294967295", L"1", L"C:\\v"},
       UninstallMode::WorkingCopy,
       false,
       true},
      {{L"unist000.exe", L"/velora-working-copy", L"x", L"12", L"34", L"C:\\v"},
       UninstallMode::WorkingCopy,
       false,
       false},
      {{L"unist000.exe", L"/velora-working-copy", L"s", L"4294967296", L"34", L"C:\\v"},
       UninstallMode::WorkingCopy,
       true,
       false},
      {{L"unist000.exe", L"/velora-working-copy", L"s", L"0", L"34", L"C:\\v"},
       UninstallMode::WorkingCopy,
       true,
       false},
      {{L"unist000.exe", L"/velora-working-copy", L"s", L"-1", L"34", L"C:\\v"},
       UninstallMode::WorkingCopy,
       true,
       false},
      {{L"unist000.exe", L"/velora-working-copy", L"s", L"12", L"34", L""}, UninstallMode::WorkingCopy, true, false},
      {{L"unist000.exe", L"/velora-working-copy", L"s", L"12", L"34"}, UninstallMode::WorkingCopy, false, false},
  };
  for (const auto& c : cases) {
    // The vector carries no closing null pointer, so the parser has to rely on the count.
    const UninstallArgs args = ParseUninstallArgs(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(args.mode, c.mode) << c.argv.size();
    // On a refused line the silent flag has no meaning and is not compared.
    if (c.valid) {
      EXPECT_EQ(args.silent, c.silent);
    }
    EXPECT_EQ(args.valid, c.valid) << c.argv.size();
  }
  // Without even a program name the result is the windowed mode, and argv is not read.
  EXPECT_EQ(ParseUninstallArgs(0, nullptr).mode, UninstallMode::Windowed);

  // The result has the shape of the working-copy lines parsed above, without the program name. The
  // quotes keep a folder with blanks together as one argument.
  EXPECT_EQ(WorkingCopyArguments(true, 12, 34, L"C:\\Program Files (x86)\\velora_ds"),
            L"/velora-working-copy s 12 34 \"C:\\Program Files (x86)\\velora_ds\"");
  // "C:\" would otherwise end in \" , which the argument splitter reads as an escaped quote.
  EXPECT_EQ(WorkingCopyArguments(false, 1, 2, L"C:\\"), L"/velora-working-copy w 1 2 \"C:\\\\\"");
}

}  // namespace
