#include "setup/setup_config.h"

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

const SetupConfig kDefaults = {
    {/*CreateShortcuts*/ 1, /*HideShortcutOption*/ 1, /*AutoRun*/ 1},
    kEditionInstallDir,
    kEditionInstallFolderName,
    kEditionWindowTitle,
    kEditionLicenceUrl,
    kEditionDisplayName,
    kEditionShortcutName,
    kEditionReportTag "/2 startinstall",
    kEditionReportTag "/3 cancelinstall",
    kEditionReportTag "/4 quickinstall",
    kEditionUninstallerName,
    kEditionQuietUninstallCommand,
    // DeleteList: stale files of earlier versions, then the folders that are replaced or dropped as a whole.
    // A leading '/' is accepted and dropped; a trailing '/' names a folder.
    // clang-format off: four entries a row
    {kDeleteListCount,
     {{"unist000.exe"},
      {"unist001.exe"},
      {"uninst.exe"},
      {"unins000.exe"},
      {"uninst.dat"},
      {"uninstall.dat"},
      {"LspUnhook.exe"},
      {"/splash.bmp"},
      {"tray.bmp"},
      {"notice.bmp"},
      {"version.dat"},
      {"ver.ini"},
      {"gamelist.dat"},
      {"velora_ds.dat"},
      {"uninstall.dat"},
      {"tmp/gamelist.txt"},
      {"tmp/serverlist.txt"},
      {"tmp/routes.txt"},
      {"log/error.log"},
      {"log/velora.log"},
      {"log/crash.dmp"},
      {"/log/crash.txt"},
      {"LspUnhook.exe"},
      {"log/error.log"},
      {"config/"},
      {"data/"},
      {"gamelogo/"},
      {"linkicons/"},
      {"tmp/"},
      {"log/"}}},
    // clang-format on
    {kUninstallCommandCount,
     {{kEditionReportTag},
      {"StatAgent.exe " kEditionReportTag " uninstall"},
      {"lspUnhook.exe"},
      {"ZEDurir.exe uninstall_icon"},
      {"ZEDurir64.exe uninstall_icon"}}},
    {kFreshInstallCommandCount, {{"StatAgent.exe " kEditionReportTag "/0 install"}}},
    {kUpgradeCommandCount, {{"StatAgent.exe " kEditionReportTag "/1 install"}}},
    {kPayloadCount,
     {
#include "setup/payload_entries.inc"
     }},
};

}  // namespace

const char* const kPublisherName = kEditionPublisherName;
const char* const kSupportUrl = kEditionSupportUrl;

SetupConfig g_Setup = kDefaults;
std::atomic<std::uint8_t> InstallDone{0};
std::atomic<std::uint8_t> InstallFailures{0};

const SetupConfig& DefaultSetupConfig() { return kDefaults; }
