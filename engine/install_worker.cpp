#include "engine/install_worker.h"

#include <shlwapi.h>

#include <cstring>
#include "kit/list.h"
#include "kit/text.h"

#include "engine/file_ops.h"
#include "engine/install_log.h"
#include "engine/install_plan.h"
#include "engine/launches.h"
#include "engine/previous_install.h"
#include "engine/registry.h"
#include "engine/shortcuts.h"
#include "engine/uninstall_record.h"
#include "engine/worker_paths.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "resources/resource.h"
#include "setup/setup_config.h"

namespace {

constexpr DWORD kPauseBeforeExtractionMs = 1000;

void NoteFailure(WriteFailure kind) { InstallFailures.fetch_or(kind, std::memory_order_relaxed); }

// workerDir + tail, widened; false when it does not fit.
bool WidePath(const char* workerDir, const char* tail, wchar_t (&out)[kPathBytes]) {
  char path[kPathBytes];
  return JoinPath(path, sizeof path, workerDir, tail) && Widen936(path, out, kPathBytes);
}

// Stale files exist only where this product was installed before: a folder that holds its record or its client. In
// any other folder the listed names (data/, log/, tmp/...) belong to someone else.
bool HoldsEarlierInstallation(const char* workerDir) {
  for (const char* mark : kEarlierInstallationMarks) {
    wchar_t path[kPathBytes];
    if (!WidePath(workerDir, mark, path)) continue;
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
      return true;
    }
  }
  return false;
}

void DeleteStaleEntries(const char* workerDir) {
  const auto& list = g_Setup.DeleteList;
  for (int i = 0; i < list.count; ++i) {
    const char* entry = list.slots[i].text;
    wchar_t widePath[kPathBytes];
    // A path that does not fit names nothing of ours.
    if (!WidePath(workerDir, WithoutLeadingSlash(entry), widePath)) continue;
    if (IsLink(widePath)) {
      // A listed name that is a link goes as a link, so that the payload makes a real folder in its place. Where
      // the link cannot be removed it stays, and the payload refuses every path through it.
      RemoveLinkItself(widePath);
    } else if (NamesFolder(entry)) {
      if (PathFileExistsW(widePath)) DeleteFolderTree(widePath);
    } else {
      DeleteFileW(widePath);
    }
  }
}

// True when a folder on the way from the install folder to entry's folder (its first folderLength bytes) is a link:
// writing there would write wherever the link points (a planted config -> C:\Windows). The install folder itself is
// the user's choice and is not looked at.
bool FolderPassesThroughLink(const char* workerDir, const char* entry, std::size_t folderLength) {
  for (const std::size_t end : ComponentEnds(entry)) {
    if (end > folderLength) break;
    char part[kPathBytes];
    if (end >= sizeof part) continue;
    std::memcpy(part, entry, end);
    part[end] = '\0';
    wchar_t path[kPathBytes];
    if (WidePath(workerDir, part, path) && IsLink(path)) return true;
  }
  return false;
}

// The length of entry's folder part: up to its last separator, 0 for a file in the install folder itself.
std::size_t FolderPartLength(const char* entry) {
  std::size_t folderLength = 0;
  for (const std::size_t end : ComponentEnds(entry)) {
    if (entry[end] != '\0') folderLength = end;
  }
  return folderLength;
}

// The payload in table order. The entries of one folder follow each other, so each folder is looked at for links and
// made once, for its first file; a link at a file's own place is refused by the write, which never opens what is
// there and asks only when something is.
void ExtractPayload(const char* workerDir) {
  const auto& table = g_Setup.PayloadTable;
  // The entry whose folder part was last checked and made, and that part's length.
  const char* readyEntry = nullptr;
  std::size_t readyLength = 0;
  for (int i = 0; i < table.count; ++i) {
    const char* entry = table.slots[i].text;
    char path[kPathBytes];
    wchar_t widePath[kPathBytes];
    if (!JoinPath(path, sizeof path, workerDir, entry) || !Widen936(path, widePath, kPathBytes)) {
      InstallLog(InstallLog::Mode::Append)
          .FileNotWritten(Widen936(BackslashForm(entry)).c_str(), {WriteStage::Open, ERROR_FILENAME_EXCED_RANGE});
      NoteFailure(kPayloadNotWritten);
      continue;
    }
    const std::size_t folderLength = FolderPartLength(entry);
    const bool sameFolder =
        readyEntry != nullptr && readyLength == folderLength && std::memcmp(readyEntry, entry, folderLength) == 0;
    if (!sameFolder) {
      readyEntry = nullptr;
      if (FolderPassesThroughLink(workerDir, entry, folderLength)) {
        InstallLog(InstallLog::Mode::Append).LinkRefused(Widen936(BackslashForm(path)).c_str());
        NoteFailure(kPayloadNotWritten);
        continue;
      }
      if (CreateFolderPath(widePath)) {
        readyEntry = entry;
        readyLength = folderLength;
      }
    }
    const WriteOutcome outcome =
        ExtractResource(static_cast<WORD>(IDR_PAYLOAD_FIRST + i), L"IVL", widePath, LinkAtPath::Refuse);
    if (outcome.stage != WriteStage::Done) {
      InstallLog(InstallLog::Mode::Append).FileNotWritten(Widen936(BackslashForm(path)).c_str(), outcome);
      NoteFailure(kPayloadNotWritten);
    }
  }
}

bool VendorKeyExists() {
  UniqueKey key;
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\norvik", 0, KEY_READ | KEY_WOW64_32KEY, key.put()) ==
         ERROR_SUCCESS;
}

template <int N>
void RunInstalledCommands(const char* workerDir, const SlotList<N>& list) {
  for (int i = 0; i < list.count; ++i) {
    char command[kPathBytes];
    wchar_t wide[kPathBytes];
    if (!BuildInstalledCommand(command, sizeof command, workerDir, list.slots[i].text) ||
        !Widen936(command, wide, kPathBytes)) {
      continue;
    }
    RunAndWait(wide);
  }
}

}  // namespace

DWORD WINAPI InstallWorker(LPVOID) {
  char* dir = g_Setup.InstallDir;
  // A fresh log for this installation: every later step appends, so what could not be written is logged in the
  // order it happened. A complete installation logs exactly what it always has.
  { InstallLog fresh(InstallLog::Mode::Truncate); }
  CutTrailingBlanks(g_Setup.InstallDir);
  RemovePreviousShortcuts();

  char backslashCopy[kPathBytes];
  MakeWorkerForm(g_Setup.InstallDir, backslashCopy);
  wchar_t wideCopy[kPathBytes];
  Widen936(backslashCopy, wideCopy, kPathBytes);
  RemovePreviousUninstallEntry(wideCopy);

  if (HoldsEarlierInstallation(dir)) DeleteStaleEntries(dir);
  Sleep(kPauseBeforeExtractionMs);
  ExtractPayload(dir);
  if (VendorKeyExists()) {
    RunInstalledCommands(dir, g_Setup.UpgradeCommands);
  } else {
    RunInstalledCommands(dir, g_Setup.FreshInstallCommands);
  }

  MakeFinalForm(g_Setup.InstallDir);
  if (!WriteUninstallRecord(wideCopy)) NoteFailure(kRecordNotWritten);
  if (g_Setup.Options.CreateShortcuts && !CreateClientShortcuts()) NoteFailure(kShortcutNotWritten);
  if (!CreateStartMenuGroup()) NoteFailure(kShortcutNotWritten);
  if (!RegisterProduct()) NoteFailure(kRegistryNotWritten);
  RunIconTool();

  InstallDone.store(1, std::memory_order_release);
  return 0;
}

std::uint64_t InstallBytesNeeded() {
  kit::List<std::uint64_t> sizes;
  for (int i = 0; i < g_Setup.PayloadTable.count; ++i) {
    sizes.push_back(ResourceSize(static_cast<WORD>(IDR_PAYLOAD_FIRST + i), L"IVL"));
  }
  sizes.push_back(BuildUninstallRecord(g_Setup.ShortcutName, g_Setup.DisplayName, g_Setup.UninstallCommands.slots,
                                       g_Setup.UninstallCommands.count)
                      .size());
  return BytesOnDisk(sizes);
}
