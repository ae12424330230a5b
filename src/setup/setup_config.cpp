#include "setup/setup_config.h"

#include <cstring>

#include "setup/edition.h"

namespace {

constexpr std::size_t TextLength(const char* s) {
  std::size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

// The edition's names travel into fixed fields (the record's 64- and 128-byte fields, list slots), so their
// limits are checked here: an edition that breaks one does not build.
static_assert(TextLength(kEditionShortcutName) <= 59, "ShortcutName plus \".lnk\" must fit the 64-byte record field");
static_assert(TextLength(kEditionDisplayName) <= 127, "DisplayName must fit the 128-byte record field");
static_assert(TextLength(kEditionUninstallerName) <= 64, "UninstallerName is joined to a 260-byte path");
static_assert(TextLength(kEditionInstallDir) <= kPathBytes - 1, "InstallDir holds at most 259 bytes");

constexpr const char* NameOf(const char* text) { return text; }
constexpr const char* NameOf(const PayloadEntry& entry) { return entry.name; }

template <typename Entry, int N>
constexpr bool EverySlotFits(const Entry (&entries)[N]) {
  for (const Entry& entry : entries) {
    if (NameOf(entry) == nullptr || TextLength(NameOf(entry)) > kPathBytes - 1) return false;
  }
  return true;
}
static_assert(EverySlotFits(kEditionDeleteList) && EverySlotFits(kEditionUninstallCommands) &&
                  EverySlotFits(kEditionFreshInstallCommands) && EverySlotFits(kEditionUpgradeCommands) &&
                  EverySlotFits(kPayloadEntries),
              "every list entry fits its 260-byte slot");

// A list's names one after the other in one block, each with its terminator, made when the program is compiled: a
// table of pointers to them would need an address fixed up at load time for every name (the payload alone has over a
// hundred).
template <std::size_t Size>
struct PackedNames {
  char text[Size];
};

template <typename Entry, int N>
constexpr std::size_t PackedSize(const Entry (&entries)[N]) {
  std::size_t size = 0;
  for (const Entry& entry : entries) size += TextLength(NameOf(entry)) + 1;
  return size;
}

template <std::size_t Size, typename Entry, int N>
constexpr PackedNames<Size> Pack(const Entry (&entries)[N]) {
  PackedNames<Size> packed{};
  std::size_t at = 0;
  for (const Entry& entry : entries) {
    for (const char* c = NameOf(entry); *c != '\0'; ++c) packed.text[at++] = *c;
    packed.text[at++] = '\0';
  }
  return packed;
}

constexpr auto kPackedDeleteList = Pack<PackedSize(kEditionDeleteList)>(kEditionDeleteList);
constexpr auto kPackedUninstallCommands = Pack<PackedSize(kEditionUninstallCommands)>(kEditionUninstallCommands);
constexpr auto kPackedFreshInstallCommands =
    Pack<PackedSize(kEditionFreshInstallCommands)>(kEditionFreshInstallCommands);
constexpr auto kPackedUpgradeCommands = Pack<PackedSize(kEditionUpgradeCommands)>(kEditionUpgradeCommands);
constexpr auto kPackedPayloadEntries = Pack<PackedSize(kPayloadEntries)>(kPayloadEntries);

template <int N>
void FillList(SlotList<N>& list, const char* names) {
  list.count = N;
  for (int i = 0; i < N; ++i) {
    const std::size_t length = std::strlen(names);
    std::memcpy(list.slots[i].text, names, length);
    names += length + 1;
  }
}

// The block as the program starts with it, made in zeroed storage so that every slot ends NUL-padded.
SetupConfig MakeDefaults() {
  SetupConfig config{};
  config.Options = {/*CreateShortcuts*/ 1, /*HideShortcutOption*/ 1, /*AutoRun*/ 1};
  std::memcpy(config.InstallDir, kEditionInstallDir, TextLength(kEditionInstallDir));
  config.InstallFolderName = kEditionInstallFolderName;
  config.WindowTitle = kEditionWindowTitle;
  config.LicenceUrl = kEditionLicenceUrl;
  config.DisplayName = kEditionDisplayName;
  config.ShortcutName = kEditionShortcutName;
  config.StartReportArgs = kEditionReportTag "/2 startinstall";
  config.CancelReportArgs = kEditionReportTag "/3 cancelinstall";
  config.QuickReportArgs = kEditionReportTag "/4 quickinstall";
  config.UninstallerName = kEditionUninstallerName;
  config.QuietUninstallCommand = kEditionQuietUninstallCommand;
  FillList(config.DeleteList, kPackedDeleteList.text);
  FillList(config.UninstallCommands, kPackedUninstallCommands.text);
  FillList(config.FreshInstallCommands, kPackedFreshInstallCommands.text);
  FillList(config.UpgradeCommands, kPackedUpgradeCommands.text);
  FillList(config.PayloadTable, kPackedPayloadEntries.text);
  return config;
}

const SetupConfig kDefaults = MakeDefaults();

}  // namespace

const char* const kPublisherName = kEditionPublisherName;
const char* const kSupportUrl = kEditionSupportUrl;
const char* const kDisplayVersion = kEditionVersion;

SetupConfig g_Setup = kDefaults;
std::atomic<std::uint8_t> InstallDone{0};
std::atomic<std::uint8_t> InstallFailures{0};

const SetupConfig& DefaultSetupConfig() { return kDefaults; }
