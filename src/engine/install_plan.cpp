#include "engine/install_plan.h"

#include <cstring>
#include <utility>

#include "engine/file_list.h"
#include "kit/cp936_text.h"

namespace {

void PutField(kit::List<std::uint8_t>& out, const kit::Text& text, std::size_t width) {
  const std::size_t start = out.size();
  out.resize(start + width, 0);
  std::memcpy(out.data() + start, text.data(), text.size() < width ? text.size() : width);
}

kit::Text Join(const char* dir, const char* name) { return kit::Text(dir) + "\\" + name; }

}  // namespace

kit::List<std::uint8_t> BuildUninstallRecord(const char* shortcutName, const char* displayName,
                                             const NameSlot* commands, int commandCount) {
  kit::List<std::uint8_t> record;
  record.reserve(kRecordShortcutField + kRecordNameField + kRecordCommandField * (commandCount > 0 ? commandCount : 0));
  // The first field always keeps a terminator; the edition's limits make sure the name fits whole.
  PutField(record, (kit::Text(shortcutName) + ".lnk").substr(0, kRecordShortcutField - 1), kRecordShortcutField);
  PutField(record, kit::Text(displayName).substr(0, kRecordNameField - 1), kRecordNameField);
  for (int k = 0; k < commandCount; ++k) {
    const std::size_t start = record.size();
    record.resize(start + kRecordCommandField, 0);
    std::memcpy(record.data() + start, commands[k].text, kRecordCommandField);  // a longer entry is cut unterminated
  }
  return record;
}

std::uint64_t BytesOnDisk(const kit::List<std::uint64_t>& fileSizes) {
  std::uint64_t total = 0;
  for (const std::uint64_t size : fileSizes) {
    const std::uint64_t clusters = size / kClusterBytes + (size % kClusterBytes != 0 ? 1 : 0);
    total += clusters * kClusterBytes;
  }
  return total;
}

kit::Text QuoteProgram(const kit::Text& dir, const char* commandLine) {
  const char* blank = std::strchr(commandLine, ' ');
  const kit::Text program = blank ? kit::Text(commandLine, blank) : kit::Text(commandLine);
  return "\"" + dir + "\\" + program + "\"" + (blank ? kit::Text(blank) : kit::Text());
}

kit::Text InstallDateText(unsigned year, unsigned month, unsigned day) {
  if (year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return kit::Text();
  char digits[9];
  const unsigned fields[] = {year / 100, year % 100, month, day};
  for (int i = 0; i < 4; ++i) {
    digits[2 * i] = static_cast<char>('0' + fields[i] / 10);
    digits[2 * i + 1] = static_cast<char>('0' + fields[i] % 10);
  }
  digits[8] = '\0';
  return kit::Text(digits);
}

std::uint32_t SizeInKib(std::uint64_t bytes) {
  const std::uint64_t kib = bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
  return kib > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(kib);
}

kit::List<RegistryValue> BuildRegistryValues(const SetupConfig& config, const char* finalDir, bool autoRun,
                                             const ListingFacts& facts) {
  const kit::Text uninstallKey = kit::Text(kUninstallKeyPrefix) + config.DisplayName;
  const kit::Text client = Join(finalDir, kEditionClientExe);
  kit::List<RegistryValue> values = {
      {"HKLM", uninstallKey, "DisplayName", config.DisplayName},
      {"HKLM", uninstallKey, "InstallLocation", finalDir},
      {"HKLM", uninstallKey, "UninstallString", QuoteProgram(finalDir, config.UninstallerName)},
      {"HKLM", uninstallKey, "QuietUninstallString", QuoteProgram(finalDir, config.QuietUninstallCommand)},
      {"HKLM", uninstallKey, "DisplayIcon", client},
      {"HKLM", kVendorKey, "path", client},
      {"HKLM", uninstallKey, "Publisher", kPublisherName},
      {"HKLM", uninstallKey, "URLInfoAbout", kSupportUrl},
      {"HKLM", uninstallKey, "URLUpdateInfo", kSupportUrl},
      {"HKLM", uninstallKey, "HelpLink", kSupportUrl},
  };
  if (autoRun) values.push_back({"HKLM", kRunKey, kEditionRunValueName, "\"" + client + "\""});
  using Type = RegistryValue::Type;
  // Without these, the Settings app and package managers show no version or size, and Programs and Features offers
  // Change and Repair for a product that has neither.
  values.push_back({"HKLM", uninstallKey, "DisplayVersion", kDisplayVersion, Type::Text, 0, false});
  values.push_back({"HKLM", uninstallKey, "EstimatedSize", {}, Type::Number, SizeInKib(facts.installBytes), false});
  values.push_back(
      {"HKLM", uninstallKey, "InstallDate", InstallDateText(facts.year, facts.month, facts.day), Type::Text, 0, false});
  values.push_back({"HKLM", uninstallKey, "NoModify", {}, Type::Number, 1, false});
  values.push_back({"HKLM", uninstallKey, "NoRepair", {}, Type::Number, 1, false});
  return values;
}

kit::List<kit::Text> RegistryKeysOf(const kit::List<RegistryValue>& values) {
  kit::List<kit::Text> keys;
  for (const RegistryValue& value : values) {
    bool known = false;
    for (const kit::Text& key : keys) known = known || key == value.subkey;
    if (!known) keys.push_back(value.subkey);
  }
  return keys;
}

kit::List<ShortcutFile> BuildClientShortcutFiles(const SetupConfig& config, const char* finalDir) {
  const kit::Text link = kit::Text(config.ShortcutName) + ".lnk";
  const kit::Text client = Join(finalDir, kEditionClientExe);
  return {{ShortcutPlace::QuickLaunch, link, client},
          {ShortcutPlace::TaskbarPin, link, client},
          {ShortcutPlace::CommonDesktop, link, client}};
}

kit::List<ShortcutFile> BuildStartMenuFiles(const SetupConfig& config, const char* finalDir) {
  return {{ShortcutPlace::StartMenuGroup, kit::Text(config.ShortcutName) + ".lnk", Join(finalDir, kEditionClientExe)},
          {ShortcutPlace::StartMenuGroup, kEditionRepairShortcutName ".lnk", Join(finalDir, kEditionRepairToolExe)},
          {ShortcutPlace::StartMenuGroup, kit::Text("卸载 ") + config.DisplayName + ".lnk",
           Join(finalDir, config.UninstallerName)}};
}

kit::List<ShortcutFile> BuildShortcutFiles(const SetupConfig& config, const char* finalDir) {
  kit::List<ShortcutFile> files = BuildClientShortcutFiles(config, finalDir);
  for (ShortcutFile& file : BuildStartMenuFiles(config, finalDir)) files.push_back(std::move(file));
  return files;
}

kit::Text BuildInstallationFileList(const SetupConfig& config) {
  kit::List<kit::Text> paths;
  for (int i = 0; i < config.PayloadTable.count; ++i) paths.push_back(kit::Text(config.PayloadTable.slots[i].text));
  paths.push_back(kit::Text(kRecordFileName));
  return BuildFileList(paths);
}
