#include "engine/install_plan.h"
#include "setup/edition.h"
#include "setup/payload_entries.h"
#include "tests/native/kit_compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Cuts the field at its first NUL. A field without one gives all width bytes, because find()
// returns npos and substr() then takes the rest. The caller must know that offset + width lies
// inside bytes; nothing is checked here.
std::string Field(const kit::List<std::uint8_t>& bytes, std::size_t offset, std::size_t width) {
  std::string text(reinterpret_cast<const char*>(bytes.data()) + offset, width);
  return text.substr(0, text.find('\0'));
}

// The range is half open, so from == to gives true and a text that fills its field exactly still
// passes.
bool ZeroFrom(const kit::List<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

TEST(UninstallRecord, LayoutOfTheShippedEdition) {
  const SetupConfig& config = DefaultSetupConfig();
  const auto bytes = BuildUninstallRecord(config.ShortcutName, config.DisplayName, config.UninstallCommands.slots,
                                          config.UninstallCommands.count);
  // 64 + 128 + 5 * 128 = 832. The test must stop here on a mismatch, since the helpers below read
  // at fixed offsets.
  ASSERT_EQ(bytes.size(), 832u);
  EXPECT_EQ(Field(bytes, 0, 64), "Velora_Orvan专版.lnk");
  // Field() stops at the first NUL and would miss leftover bytes behind it, so the padding is
  // tested separately. strlen counts bytes: 12 + 4 + 4 = 20 here, which leaves bytes 20 to 63 to
  // be zero.
  EXPECT_TRUE(ZeroFrom(bytes, std::strlen("Velora_Orvan专版.lnk"), 64));
  EXPECT_EQ(Field(bytes, 64, 128), "Velora_Orvan专版");
  EXPECT_TRUE(ZeroFrom(bytes, 64 + std::strlen("Velora_Orvan专版"), 192));
  const char* commands[] = {"76275499_2012/2.4801.14500", "StatAgent.exe 76275499_2012/2.4801.14500 uninstall",
                            "lspUnhook.exe", "ZEDurir.exe uninstall_icon", "ZEDurir64.exe uninstall_icon"};
  // Command k starts at 192 + 128 * k; the last, k = 4, covers bytes 704 to 831 and so ends with
  // the record.
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(Field(bytes, 192 + 128 * k, 128), commands[k]);
    EXPECT_TRUE(ZeroFrom(bytes, 192 + 128 * k + std::strlen(commands[k]), 192 + 128 * (k + 1)));
  }
  // "Velora_Orvan专版" in code page 936: the narrow literals really are GBK.
  EXPECT_EQ(Field(bytes, 64, 128), std::string("Velora_Orvan\xD7\xA8\xB0\xE6"));
}

TEST(UninstallRecord, EmptyListAndLongEntries) {
  // With no commands only the two leading fields remain, 64 + 128 bytes, and a null slot pointer
  // is accepted when the count is 0.
  EXPECT_EQ(BuildUninstallRecord("a", "b", nullptr, 0).size(), 192u);
  NameSlot slots[1] = {};
  std::memset(slots[0].text, 'c', 200);
  const auto bytes = BuildUninstallRecord("a", "b", slots, 1);
  ASSERT_EQ(bytes.size(), 320u);
  EXPECT_EQ(std::string(bytes.begin() + 192, bytes.end()), std::string(128, 'c'));  // cut, no terminator
}

// 20 MiB and one cluster of the record, made on 2 January 2027.
const ListingFacts kFacts = {20u * 1048576u + 4096u, 2027, 1, 2};

TEST(RegistryValues, OrderTextsAndQuoting) {
  const auto values = BuildRegistryValues(DefaultSetupConfig(), "D:\\Apps\\velora_ds", false, kFacts);
  const std::string uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velora_Orvan专版";
  const struct {
    std::string subkey, name, data;
  } expected[] = {
      {uninstallKey, "DisplayName", "Velora_Orvan专版"},
      {uninstallKey, "InstallLocation", "D:\\Apps\\velora_ds"},
      {uninstallKey, "UninstallString", "\"D:\\Apps\\velora_ds\\unist000.exe\""},
      {uninstallKey, "QuietUninstallString", "\"D:\\Apps\\velora_ds\\unist000.exe\" -s"},
      {uninstallKey, "DisplayIcon", "D:\\Apps\\velora_ds\\velora.exe"},
      {"SOFTWARE\\norvik\\velora", "path", "D:\\Apps\\velora_ds\\velora.exe"},
      {uninstallKey, "Publisher", "Ostrel"},
      {uninstallKey, "URLInfoAbout", kSupportUrl},
      {uninstallKey, "URLUpdateInfo", kSupportUrl},
      {uninstallKey, "HelpLink", kSupportUrl},
  };
  ASSERT_EQ(values.size(), 15u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_STREQ(values[i].root, "HKLM");
    EXPECT_EQ(values[i].subkey, expected[i].subkey) << i;
    EXPECT_EQ(values[i].name, expected[i].name) << i;
    EXPECT_EQ(values[i].data, expected[i].data) << i;
    EXPECT_EQ(values[i].type, RegistryValue::Type::Text) << i;
    EXPECT_TRUE(values[i].logged) << i;  // the log of a complete installation names each of the ten
  }
  const auto withRun = BuildRegistryValues(DefaultSetupConfig(), "D:\\Apps\\velora_ds", true, kFacts);
  ASSERT_EQ(withRun.size(), 16u);
  EXPECT_EQ(withRun[10].subkey, "Software\\Microsoft\\Windows\\CurrentVersion\\Run\\");
  EXPECT_STREQ(withRun[10].name, "velora");
  EXPECT_EQ(withRun[10].data, "\"D:\\Apps\\velora_ds\\velora.exe\"");
  EXPECT_TRUE(withRun[10].logged);
  EXPECT_STREQ(withRun[11].name, "DisplayVersion");  // the five follow the start-up value too
}

// The values deployment tools read come last, in the Uninstall key, typed, and without a log line.
TEST(RegistryValues, ListingValuesAfterTheTen) {
  const auto values = BuildRegistryValues(DefaultSetupConfig(), "D:\\Apps\\velora_ds", false, kFacts);
  ASSERT_EQ(values.size(), 15u);
  using Type = RegistryValue::Type;
  const struct {
    std::string name;
    Type type;
    std::string text;
    std::uint32_t number;
  } expected[] = {
      {"DisplayVersion", Type::Text, "2.4801.14500", 0},
      {"EstimatedSize", Type::Number, "", 20u * 1024u + 4u},
      {"InstallDate", Type::Text, "20270102", 0},
      {"NoModify", Type::Number, "", 1},
      {"NoRepair", Type::Number, "", 1},
  };
  for (std::size_t i = 0; i < 5; ++i) {
    const RegistryValue& value = values[10 + i];
    EXPECT_STREQ(value.root, "HKLM");
    EXPECT_EQ(value.subkey, values[0].subkey) << i;
    EXPECT_EQ(value.name, expected[i].name) << i;
    EXPECT_EQ(value.type, expected[i].type) << i;
    EXPECT_EQ(value.data, expected[i].text) << i;
    if (expected[i].type == Type::Number) {
      EXPECT_EQ(value.number, expected[i].number) << i;
    }
    EXPECT_FALSE(value.logged) << i;
  }
}

TEST(RegistryValues, InstallDateDigits) {
  const struct {
    unsigned year, month, day;
    const char* text;
  } cases[] = {
      {2027, 1, 2, "20270102"},   {1999, 12, 31, "19991231"}, {601, 7, 9, "06010709"},
      {9999, 12, 31, "99991231"}, {10000, 1, 1, ""},          {2027, 0, 1, ""},
      {2027, 13, 1, ""},          {2027, 1, 0, ""},           {2027, 1, 32, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InstallDateText(c.year, c.month, c.day), c.text) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(RegistryValues, SizeInWholeKib) {
  const struct {
    std::uint64_t bytes;
    std::uint32_t kib;
  } cases[] = {
      {0, 0},
      {1, 1},
      {1024, 1},
      {1025, 2},
      {4096, 4},
      {20u * 1048576u + 4096u, 20484},
      {0x3FFFFFFFC00ull, 0xFFFFFFFFu},
      {0x3FFFFFFFC01ull, 0xFFFFFFFFu},
      {~0ull, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) EXPECT_EQ(SizeInKib(c.bytes), c.kib) << c.bytes;
}

TEST(RegistryValues, DisplayNameNamesTheUninstallKey) {
  SetupConfig config = DefaultSetupConfig();
  config.DisplayName = "Other Product";
  const auto values = BuildRegistryValues(config, "C:\\v", false, kFacts);
  EXPECT_EQ(values[0].subkey, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other Product");
  EXPECT_EQ(values[0].data, "Other Product");
}

TEST(RegistryValues, KeysEachOnceInTheOrderFirstWritten) {
  const std::string uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velora_Orvan专版";
  const struct {
    bool autoRun;
    std::vector<std::string> keys;
  } cases[] = {
      {false, {uninstallKey, "SOFTWARE\\norvik\\velora"}},
      {true, {uninstallKey, "SOFTWARE\\norvik\\velora", "Software\\Microsoft\\Windows\\CurrentVersion\\Run\\"}},
  };
  for (const auto& c : cases) {
    const auto keys = RegistryKeysOf(BuildRegistryValues(DefaultSetupConfig(), "D:\\v", c.autoRun));
    ASSERT_EQ(keys.size(), c.keys.size()) << c.autoRun;
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], c.keys[i].c_str()) << i;
  }
  // A value under a key already named adds no key; one under a new key adds it at the end.
  kit::List<RegistryValue> values = BuildRegistryValues(DefaultSetupConfig(), "D:\\v", false);
  values.push_back({"HKLM", kit::Text(kVendorKey), "more", "x"});
  values.push_back({"HKLM", kit::Text("SOFTWARE\\other"), "one", "y"});
  const auto keys = RegistryKeysOf(values);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[2], "SOFTWARE\\other");
  EXPECT_TRUE(RegistryKeysOf({}).empty());
}

TEST(FreeSpace, FilesTakeWholeClusters) {
  EXPECT_EQ(BytesOnDisk({}), 0u);
  EXPECT_EQ(BytesOnDisk({0}), 0u);
  // Each size is rounded up to 4096 before adding: 4096 + 4096 + 8192 = 16384. Rounding the sum,
  // 8194, would give only 12288.
  EXPECT_EQ(BytesOnDisk({1, 4096, 4097}), 4096u + 4096u + 8192u);
  EXPECT_EQ(BytesOnDisk({832, 20u * 1048576u}), 4096u + 20u * 1048576u);
  // Each file rounds up to 2^32, so the rounding itself, not just the sum, needs 64 bits.
  EXPECT_EQ(BytesOnDisk({0xFFFFFFFFu, 0xFFFFFFFFu}), 2 * 0x100000000ull);  // beyond 32 bits
}

TEST(Shortcuts, FileNamesAndTargets) {
  SetupConfig config = DefaultSetupConfig();
  const auto client = BuildClientShortcutFiles(config, "C:\\v");
  ASSERT_EQ(client.size(), 3u);
  const ShortcutPlace places[] = {ShortcutPlace::QuickLaunch, ShortcutPlace::TaskbarPin, ShortcutPlace::CommonDesktop};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(client[i].place, places[i]);
    EXPECT_EQ(client[i].fileName, "Velora_Orvan专版.lnk");
    EXPECT_EQ(client[i].target, "C:\\v\\velora.exe");
  }
  config.DisplayName = "Other Product";  // renames the group's own entries, never the client links
  const auto group = BuildStartMenuFiles(config, "C:\\v");
  ASSERT_EQ(group.size(), 3u);
  // This entry keeps its name although DisplayName has changed; only the uninstall entry at index
  // 2 carries the new one.
  EXPECT_EQ(group[0].fileName, "Velora_Orvan专版.lnk");
  EXPECT_EQ(group[0].target, "C:\\v\\velora.exe");
  EXPECT_EQ(group[1].fileName, "修复LSP.lnk");
  EXPECT_EQ(group[1].target, "C:\\v\\LspUnhook.exe");
  EXPECT_EQ(group[2].fileName, "卸载 Other Product.lnk");
  EXPECT_EQ(group[2].target, "C:\\v\\unist000.exe");
}

TEST(Shortcuts, EveryShortcutIsTheClientsThenTheGroups) {
  const SetupConfig& config = DefaultSetupConfig();
  const auto all = BuildShortcutFiles(config, "C:\\v");
  const auto client = BuildClientShortcutFiles(config, "C:\\v");
  const auto group = BuildStartMenuFiles(config, "C:\\v");
  ASSERT_EQ(all.size(), client.size() + group.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const ShortcutFile& expected = i < client.size() ? client[i] : group[i - client.size()];
    EXPECT_EQ(all[i].place, expected.place) << i;
    EXPECT_EQ(all[i].fileName, expected.fileName) << i;
    EXPECT_EQ(all[i].target, expected.target) << i;
  }
}

// Every list of the block holds the edition's names in their order, one per slot, each slot zero after its name.
template <int N, std::size_t M>
void ExpectSlots(const SlotList<N>& list, const char* const (&names)[M], const char* what) {
  ASSERT_EQ(list.count, static_cast<int>(M)) << what;
  for (std::size_t i = 0; i < M; ++i) {
    const std::size_t length = std::strlen(names[i]);
    EXPECT_EQ(std::string(list.slots[i].text, length), names[i]) << what << " " << i;
    for (std::size_t at = length; at < sizeof list.slots[i].text; ++at) {
      ASSERT_EQ(list.slots[i].text[at], '\0') << what << " " << i << " at " << at;
    }
  }
}

TEST(Configuration, ListsHoldTheEditionsNamesInOrder) {
  const SetupConfig& config = DefaultSetupConfig();
  ExpectSlots(config.DeleteList, kEditionDeleteList, "delete list");
  ExpectSlots(config.UninstallCommands, kEditionUninstallCommands, "uninstall commands");
  ExpectSlots(config.FreshInstallCommands, kEditionFreshInstallCommands, "fresh install commands");
  ExpectSlots(config.UpgradeCommands, kEditionUpgradeCommands, "upgrade commands");
  const char* payload[kPayloadCount];
  for (int i = 0; i < kPayloadCount; ++i) payload[i] = kPayloadEntries[i].name;
  ExpectSlots(config.PayloadTable, payload, "payload");
}

TEST(Configuration, ListsOfTheShippedEdition) {
  const SetupConfig& config = DefaultSetupConfig();
  ASSERT_EQ(config.PayloadTable.count, 106);
  const struct {
    int index;
    const char* entry;
  } named[] = {{24, "LspUnhook.exe"}, {27, "StatAgent.exe"}, {38, "ZEDurir.exe"},
               {39, "ZEDurir64.exe"}, {98, "velora.exe"},    {99, "unist000.exe"}};
  // Positions matter here, not just presence: reordering the payload table fails this even if its
  // entries stay the same.
  for (const auto& n : named) EXPECT_STREQ(config.PayloadTable.slots[n.index].text, n.entry);

  int root = 0, configDir = 0, dataDir = 0, logoDir = 0;
  std::size_t longest = 0;
  std::set<std::string> seen;
  for (int i = 0; i < config.PayloadTable.count; ++i) {
    const std::string entry = config.PayloadTable.slots[i].text;
    longest = std::max(longest, entry.size());
    EXPECT_TRUE(seen.insert(entry).second) << "duplicate destination " << entry;
    EXPECT_NE(entry.front(), '/');
    // Sorts entries by their leading folder. One in another folder would be counted nowhere, but
    // 52 + 39 + 8 + 7 = 106 accounts for the whole table.
    if (entry.find('/') == std::string::npos)
      ++root;
    else if (entry.rfind("config/", 0) == 0)
      ++configDir;
    else if (entry.rfind("data/", 0) == 0)
      ++dataDir;
    else if (entry.rfind("gamelogo/", 0) == 0)
      ++logoDir;
  }
  EXPECT_EQ(root, 52);
  EXPECT_EQ(configDir, 39);
  EXPECT_EQ(dataDir, 8);
  EXPECT_EQ(logoDir, 7);
  // path_rules_test.cpp uses the same figure as kLongestEntry, so a longer payload entry means
  // changing both.
  EXPECT_EQ(longest, 35u);

  ASSERT_EQ(config.DeleteList.count, 30);
  std::multiset<std::string> files;
  std::set<std::string> folders;
  for (int i = 0; i < config.DeleteList.count; ++i) {
    const std::string entry = config.DeleteList.slots[i].text;
    EXPECT_NE(entry, "unins000.dat");  // Inno Setup's record must survive for later installations
    (entry.back() == '/' ? (void)folders.insert(entry) : (void)files.insert(entry));
  }
  EXPECT_EQ(folders, (std::set<std::string>{"config/", "data/", "gamelogo/", "linkicons/", "tmp/", "log/"}));
  // Counts repetitions too. With the 6 folders this makes 30, so no folder is listed twice.
  EXPECT_EQ(files.size(), 24u);
  int twice = 0;
  // Walks the distinct names and adds 1 for each that is listed exactly twice.
  for (const auto& f : std::set<std::string>(files.begin(), files.end())) twice += files.count(f) == 2;
  EXPECT_EQ(twice, 3);
  EXPECT_EQ(files.count("uninstall.dat"), 2u);
}

}  // namespace
