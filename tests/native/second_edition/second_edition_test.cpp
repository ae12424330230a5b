// The configuration and the install plan built over a second edition (lumen_edition.h): the record, the registry
// values and the shortcuts it writes carry that edition's names and none of the shipped one's.
#include "engine/install_plan.h"
#include "setup/interface_texts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// No name of the shipped edition (its product, maker, programs, keys) in text.
void ExpectNoShippedName(const std::string& text, const std::string& where) {
  for (const char* name :
       {"velora", "norvik", "ostrel", "orvan", "unist000", "lspunhook", "statagent", "zedurir", "修复lsp"}) {
    EXPECT_EQ(Lower(text).find(name), std::string::npos) << where << ": " << text;
  }
}

std::string Field(const kit::List<std::uint8_t>& bytes, std::size_t offset, std::size_t width) {
  std::string text(reinterpret_cast<const char*>(bytes.data()) + offset, width);
  return text.substr(0, text.find('\0'));
}

const ListingFacts kFacts = {4096, 2030, 1, 2};

TEST(SecondEdition, TheConfigurationIsTheEditions) {
  const SetupConfig& config = DefaultSetupConfig();
  EXPECT_STREQ(config.DisplayName, "Lumen 专业版");
  EXPECT_STREQ(config.UninstallerName, "lumen_uninst.exe");
  EXPECT_STREQ(config.InstallDir, "{PROGRAMFILES}/lumen_app");
  // The lists are as long as the edition makes them.
  ASSERT_EQ(config.DeleteList.count, 2);
  EXPECT_STREQ(config.DeleteList.slots[1].text, "cache/");
  ASSERT_EQ(config.UninstallCommands.count, 2);
  EXPECT_STREQ(config.UninstallCommands.slots[0].text, "Reporter.exe 11_2030/3.1.7 uninstall");
  EXPECT_STREQ(config.FreshInstallCommands.slots[0].text, "Reporter.exe fresh");
  EXPECT_STREQ(config.StartReportArgs, "11_2030/3.1.7/2 startinstall");
  EXPECT_STREQ(kEarlierInstallationMarks[1], "lumen.exe");
}

TEST(SecondEdition, TheRecordCarriesItsNamesAndCommands) {
  const SetupConfig& config = DefaultSetupConfig();
  const auto record = BuildUninstallRecord(config.ShortcutName, config.DisplayName, config.UninstallCommands.slots,
                                           config.UninstallCommands.count);
  ASSERT_EQ(record.size(), kRecordShortcutField + kRecordNameField + 2 * kRecordCommandField);
  EXPECT_EQ(Field(record, 0, kRecordShortcutField), "Lumen.lnk");
  EXPECT_EQ(Field(record, kRecordShortcutField, kRecordNameField), "Lumen 专业版");
  EXPECT_EQ(Field(record, kRecordShortcutField + kRecordNameField + kRecordCommandField, kRecordCommandField),
            "NetFix.exe /restore");
  ExpectNoShippedName(std::string(record.begin(), record.end()), "record");
}

TEST(SecondEdition, RegistryValuesUnderItsKeys) {
  const auto values = BuildRegistryValues(DefaultSetupConfig(), "D:\\Lumen", true, kFacts);
  const struct {
    std::string subkey, name, data;
  } expected[] = {
      {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumen 专业版", "DisplayName", "Lumen 专业版"},
      {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumen 专业版", "UninstallString",
       "\"D:\\Lumen\\lumen_uninst.exe\""},
      {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumen 专业版", "QuietUninstallString",
       "\"D:\\Lumen\\lumen_uninst.exe\" /quiet"},
      {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumen 专业版", "DisplayIcon", "D:\\Lumen\\lumen.exe"},
      {"SOFTWARE\\Kestrel\\Lumen", "path", "D:\\Lumen\\lumen.exe"},
      {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumen 专业版", "Publisher", "Kestrel"},
      {"Software\\Microsoft\\Windows\\CurrentVersion\\Run\\", "lumen", "\"D:\\Lumen\\lumen.exe\""},
      {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumen 专业版", "DisplayVersion", "3.1.7"},
  };
  for (const auto& e : expected) {
    bool found = false;
    for (const RegistryValue& value : values) {
      if (value.subkey == e.subkey.c_str() && e.name == value.name) {
        found = true;
        EXPECT_EQ(value.data, e.data.c_str()) << e.name;
      }
    }
    EXPECT_TRUE(found) << e.subkey << " " << e.name;
  }
  for (const RegistryValue& value : values) {
    ExpectNoShippedName(value.subkey.c_str(), value.name);
    ExpectNoShippedName(value.name, value.name);
    ExpectNoShippedName(value.data.c_str(), value.name);
  }
  const auto keys = RegistryKeysOf(values);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[1], "SOFTWARE\\Kestrel\\Lumen");
  EXPECT_STREQ(kVendorRootKey, "SOFTWARE\\Kestrel");
}

TEST(SecondEdition, ShortcutsNamedAndAimedByIt) {
  const auto files = BuildShortcutFiles(DefaultSetupConfig(), "D:\\Lumen");
  const struct {
    ShortcutPlace place;
    std::string fileName, target;
  } expected[] = {
      {ShortcutPlace::QuickLaunch, "Lumen.lnk", "D:\\Lumen\\lumen.exe"},
      {ShortcutPlace::TaskbarPin, "Lumen.lnk", "D:\\Lumen\\lumen.exe"},
      {ShortcutPlace::CommonDesktop, "Lumen.lnk", "D:\\Lumen\\lumen.exe"},
      {ShortcutPlace::StartMenuGroup, "Lumen.lnk", "D:\\Lumen\\lumen.exe"},
      {ShortcutPlace::StartMenuGroup, "网络修复.lnk", "D:\\Lumen\\NetFix.exe"},
      {ShortcutPlace::StartMenuGroup, "卸载 Lumen 专业版.lnk", "D:\\Lumen\\lumen_uninst.exe"},
  };
  ASSERT_EQ(files.size(), std::size(expected));
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].place, expected[i].place) << i;
    EXPECT_EQ(files[i].fileName, expected[i].fileName.c_str()) << i;
    EXPECT_EQ(files[i].target, expected[i].target.c_str()) << i;
    ExpectNoShippedName(files[i].fileName.c_str(), "shortcut");
    ExpectNoShippedName(files[i].target.c_str(), "shortcut");
  }
}

TEST(SecondEdition, TextsNameItsProduct) {
  EXPECT_STREQ(kInstallingCaption, L"正在为您安装Lumen");
  EXPECT_STREQ(kAlreadyRunningMessage, L"Lumen安装程序已经在运行\n只能运行一个");
  EXPECT_STREQ(kUninstallQuestion, L"您确定要卸载Lumen吗？\n卸载将删除Lumen及其所有组件");
}

}  // namespace
