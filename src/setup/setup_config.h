// The build configuration of the setup program: one edition, compiled in.
//
// Narrow text is code page 936 (the sources are UTF-8 and the compiler turns narrow literals into GBK).
// Only InstallOptions and InstallDir change at run time, and only while the folder and the options are being chosen
// (command line, default resolution, wizard, checks). The installation itself reads neither: they are handed once into
// its InstallJob (engine/install_job.h), whose forms of the folder every install step takes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "setup/edition.h"
#include "setup/payload_entries.h"

constexpr std::size_t kPathBytes = 260;  // fixed narrow path buffer: at most 259 bytes of text

struct NameSlot {
  char text[kPathBytes];  // NUL-terminated, NUL-padded
};

// A signed 32-bit count followed by exactly that many slots.
template <int N>
struct SlotList {
  std::int32_t count;
  NameSlot slots[N > 0 ? N : 1];
};

struct InstallOptions {
  std::uint8_t CreateShortcuts;
  std::uint8_t HideShortcutOption;
  std::uint8_t AutoRun;
};

// The lists' lengths are the edition's (setup/edition.h).
constexpr int kDeleteListCount = static_cast<int>(std::size(kEditionDeleteList));
constexpr int kUninstallCommandCount = static_cast<int>(std::size(kEditionUninstallCommands));
constexpr int kFreshInstallCommandCount = static_cast<int>(std::size(kEditionFreshInstallCommands));
constexpr int kUpgradeCommandCount = static_cast<int>(std::size(kEditionUpgradeCommands));

struct SetupConfig {
  InstallOptions Options;
  char InstallDir[kPathBytes];
  const char* InstallFolderName;
  const char* WindowTitle;
  const char* LicenceUrl;
  const char* DisplayName;
  const char* ShortcutName;
  const char* StartReportArgs;
  const char* CancelReportArgs;
  const char* QuickReportArgs;
  const char* UninstallerName;
  const char* QuietUninstallCommand;
  SlotList<kDeleteListCount> DeleteList;
  SlotList<kUninstallCommandCount> UninstallCommands;
  SlotList<kFreshInstallCommandCount> FreshInstallCommands;
  SlotList<kUpgradeCommandCount> UpgradeCommands;
  SlotList<kPayloadCount> PayloadTable;
};

// The one configuration block of this process.
extern SetupConfig g_Setup;

// The values the block starts with; tests compare against them and reset g_Setup from them.
const SetupConfig& DefaultSetupConfig();

// Constants of the product that are not fields of the block.
extern const char* const kPublisherName;
extern const char* const kSupportUrl;
extern const char* const kDisplayVersion;  // the edition's version, as the list of installed programs shows it

// Set by the install worker as its very last action; read by whoever waits for it.
extern std::atomic<std::uint8_t> InstallDone;

// What an installation could not write, one bit per kind. The worker sets the bits before it sets InstallDone, so
// whoever has seen InstallDone set reads them complete; 0 means everything was written.
enum WriteFailure : std::uint8_t {
  kPayloadNotWritten = 1,   // a payload file
  kRecordNotWritten = 2,    // uninstall.dat
  kShortcutNotWritten = 4,  // a shortcut
  kRegistryNotWritten = 8,  // a registry value
  kNothingChanged = 16,     // with the payload's or the record's bit: the run put everything back as it was
};
extern std::atomic<std::uint8_t> InstallFailures;
