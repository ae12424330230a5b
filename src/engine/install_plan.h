// What an installation writes, as plain data: the uninstall record's bytes, the registry values in the order they
// are written, and the names of the shortcut files. The engine performs these with real calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include "kit/list.h"
#include "kit/text.h"
#include "setup/edition.h"

#include "setup/setup_config.h"

constexpr std::size_t kRecordShortcutField = 64;
constexpr std::size_t kRecordNameField = 128;
constexpr std::size_t kRecordCommandField = 128;

// uninstall.dat: ShortcutName + ".lnk" in 64 bytes, DisplayName in 128, then the first 128 bytes of every command.
kit::List<std::uint8_t> BuildUninstallRecord(const char* shortcutName, const char* displayName,
                                             const NameSlot* commands, int commandCount);

struct RegistryValue {
  enum class Type { Text, Number };  // REG_SZ, REG_DWORD

  const char* root;  // root name as SetRegistryString understands it
  kit::Text subkey;  // code page 936
  const char* name;  // ASCII value name
  kit::Text data;    // code page 936; Type::Text only
  Type type = Type::Text;
  std::uint32_t number = 0;  // Type::Number only
  // The values of the list of installed programs that deployment tools read came after the log's format was fixed:
  // they are written without a log line, so that a complete installation's log keeps its bytes. A failure to write
  // one is logged all the same.
  bool logged = true;
};

// What the list of installed programs shows of an installation beyond its names: its size on disk (the payload and
// the record in whole clusters, the figure the free-space check uses) and the local date it was made.
struct ListingFacts {
  std::uint64_t installBytes;
  unsigned year, month, day;
};

constexpr const char kUninstallKeyPrefix[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run\\";
constexpr const char kVendorKey[] = kEditionVendorKey;
constexpr const char kVendorRootKey[] = kEditionVendorRootKey;

// The product's values, in the order they are written; the start-up value only when autoRun is set, then the
// Uninstall entry's DisplayVersion, EstimatedSize (KiB), InstallDate (YYYYMMDD), NoModify and NoRepair (1), unlogged.
// Command lines that Windows runs have their program path quoted. Whoever reads only the keys and the names (the
// uninstaller) passes no facts.
kit::List<RegistryValue> BuildRegistryValues(const SetupConfig& config, const char* finalDir, bool autoRun,
                                             const ListingFacts& facts = ListingFacts{});

// A date as YYYYMMDD; a field beyond its digits (year 10000, month 13, day 32) gives an empty text.
kit::Text InstallDateText(unsigned year, unsigned month, unsigned day);

// Bytes as whole KiB for EstimatedSize, a REG_DWORD: rounded up, and at most 0xFFFFFFFF.
std::uint32_t SizeInKib(std::uint64_t bytes);

// The keys those values are written under, each once, in the order they are first written to.
kit::List<kit::Text> RegistryKeysOf(const kit::List<RegistryValue>& values);

// The program part of a command line (up to its first blank) in quotes, followed by the rest.
kit::Text QuoteProgram(const kit::Text& dir, const char* commandLine);

enum class ShortcutPlace {
  QuickLaunch,     // the quick-launch folder
  TaskbarPin,      // quick-launch folder \ User Pinned\TaskBar
  CommonDesktop,   // the all-users desktop
  StartMenuGroup,  // common programs \ DisplayName
};

struct ShortcutFile {
  ShortcutPlace place;
  kit::Text fileName;  // code page 936, with ".lnk"
  kit::Text target;    // code page 936 full path
};

// The record's name in the install folder.
constexpr char kRecordFileName[] = "uninstall.dat";

// Files whose presence marks a folder as holding an earlier installation of this product: its record and its client.
// The DeleteList pass runs only in such a folder, because stale files can exist nowhere else; in any other folder
// (a drive's root, a folder shared with other programs) the listed names are someone else's files.
constexpr const char* kEarlierInstallationMarks[] = {kRecordFileName, kEditionClientExe};

// The space files of these sizes take on a disk with 4 KiB clusters: each rounded up to whole clusters.
constexpr std::uint64_t kClusterBytes = 4096;
std::uint64_t BytesOnDisk(const kit::List<std::uint64_t>& fileSizes);

// The installation's file list (uninstall.lst): every payload entry in table order, then the record.
kit::Text BuildInstallationFileList(const SetupConfig& config);

// The three client shortcuts (quick launch, taskbar pin, desktop), made only when shortcuts are chosen.
kit::List<ShortcutFile> BuildClientShortcutFiles(const SetupConfig& config, const char* finalDir);
// The start-menu group: the client, the network repair tool and the uninstaller.
kit::List<ShortcutFile> BuildStartMenuFiles(const SetupConfig& config, const char* finalDir);
// Every shortcut an installation can write: the client's, then the start-menu group's.
kit::List<ShortcutFile> BuildShortcutFiles(const SetupConfig& config, const char* finalDir);
