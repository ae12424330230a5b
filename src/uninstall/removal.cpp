#include "uninstall/removal.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <utility>
#include "kit/list.h"

#include "engine/file_list_io.h"
#include "engine/file_ops.h"
#include "engine/install_plan.h"
#include "engine/launches.h"
#include "engine/registry.h"
#include "engine/safe_remove.h"
#include "engine/shortcuts.h"
#include "engine/worker_paths.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "setup/setup_config.h"
#include "uninstall/handover.h"

namespace {

constexpr DWORD kOriginalEndWaitMs = 10000;
constexpr REGSAM kView32 = KEY_WOW64_32KEY;  // the 32-bit view, where the setup program writes

void Step(UninstallJob& job) { job.done.fetch_add(1, std::memory_order_relaxed); }

void Note(UninstallJob& job, RemoveOutcome outcome) {
  switch (outcome) {
    case RemoveOutcome::LinkRemoved:
    case RemoveOutcome::LinkKept:
      job.remarks |= kRemarkLinks;
      break;
    case RemoveOutcome::Failed:
      job.remarks |= kRemarkNotRemoved;
      break;
    default:
      break;
  }
}

// base + '\' + name, with one separator even when base is a drive root.
kit::WideText Under(const kit::WideText& base, const kit::WideText& name) {
  if (!base.empty() && base.back() == L'\\') return base + name;
  return base + L'\\' + name;
}

// ---- commands -----------------------------------------------------------------------------------------------------

void RunCommands(UninstallJob& job, const kit::WideText& dirFinal) {
  for (const UninstallCommandLine& command :
       BuildUninstallCommands(g_Setup, job.record, job.dirNarrow.c_str(), IsRunningOn64BitWindows())) {
    Step(job);
    wchar_t program[MAX_PATH];
    wchar_t line[MAX_PATH];
    if (!Widen936(command.program.c_str(), program, MAX_PATH) || !Widen936(command.line.c_str(), line, MAX_PATH)) {
      continue;
    }
    // Only the program of that name in the install folder itself: a plain file, reached through no link.
    const DWORD attributes = GetFileAttributesW(program);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    const wchar_t* name = std::wcsrchr(program, L'\\');
    if (name == nullptr || !SamePath(FinalPathOf(program), Under(dirFinal, name + 1))) {
      job.remarks |= kRemarkLinks;
      continue;
    }
    RunAndWaitThenEnd(line);
  }
}

// ---- shortcuts ----------------------------------------------------------------------------------------------------

// The targets as the setup program wrote them: from the install folder in its final form, so that a drive root
// ("D:\") gives "D:\velora.exe" and not a doubled separator.
kit::Text FinalDirOf(const UninstallJob& job) {
  char finalDir[kPathBytes] = {};
  std::memcpy(finalDir, job.dirNarrow.c_str(), std::min(job.dirNarrow.size(), sizeof finalDir - 1));
  MakeFinalForm(finalDir);
  return finalDir;
}

void RemoveShortcuts(UninstallJob& job) {
  ComScope com;
  for (const ShortcutFile& file : BuildShortcutFiles(g_Setup, FinalDirOf(job).c_str())) {
    Step(job);
    const kit::WideText folder = ShortcutFolder(file.place, g_Setup.DisplayName);
    if (folder.empty()) continue;
    const kit::WideText name = Widen936(file.fileName);
    const kit::WideText path = Under(folder, name);
    if (path.size() >= MAX_PATH) continue;
    // A shortcut of this name that leads elsewhere belongs to another installation of the product: it stays.
    if (!SamePath(ShortcutTarget(path), Widen936(file.target))) continue;
    if (file.place == ShortcutPlace::QuickLaunch || file.place == ShortcutPlace::TaskbarPin) {
      // Where the shell still knows the verb (before Windows 10) the pinned button goes with the file.
      ShellExecuteW(nullptr, L"taskbarunpin", path.c_str(), nullptr, nullptr, SW_HIDE);
    }
    Note(job, RemoveItem(path.c_str(), Under(FinalPathOf(folder.c_str()), name), ItemKind::File));
  }
  Step(job);
  const kit::WideText group = ShortcutFolder(ShortcutPlace::StartMenuGroup, g_Setup.DisplayName);
  if (group.empty()) return;
  const std::size_t slash = group.rfind(L'\\');
  const kit::WideText groupName = group.substr(slash + 1);
  const RemoveOutcome outcome =
      RemoveItem(group.c_str(), Under(FinalPathOf(group.substr(0, slash).c_str()), groupName), ItemKind::EmptyFolder);
  Note(job, outcome);
}

// ---- registry -----------------------------------------------------------------------------------------------------

bool KeyIsEmpty(HKEY key) {
  DWORD subkeys = 0;
  DWORD values = 0;
  return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                          nullptr, nullptr) == ERROR_SUCCESS &&
         subkeys == 0 && values == 0;
}

kit::WideText KeyPath(const char* narrow) {
  kit::WideText path = Widen936(kit::Text(narrow));
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

// Deletes the key when it has neither values nor subkeys.
void DeleteKeyIfEmpty(UninstallJob& job, const kit::WideText& path) {
  {
    UniqueKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | kView32, key.put()) != ERROR_SUCCESS) return;
    if (!KeyIsEmpty(key.get())) return;
  }
  const LONG deleted = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), kView32, 0);
  if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) job.remarks |= kRemarkNotRemoved;
}

// Deletes a value that names a program in the install folder; a value that names anything else is another
// installation's and stays.
void DeleteValuePointingHere(UninstallJob& job, const kit::WideText& keyPath, const wchar_t* name) {
  UniqueKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ | KEY_SET_VALUE | kView32, key.put()) !=
      ERROR_SUCCESS) {
    return;
  }
  kit::WideText value;
  if (!ReadPathValue(key.get(), name, value) || !PointsIntoFolder(value, job.dir)) return;
  const LONG deleted = RegDeleteValueW(key.get(), name);
  if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) job.remarks |= kRemarkNotRemoved;
}

void RemoveUninstallEntry(UninstallJob& job) {
  const kit::WideText path = KeyPath(UninstallKeyPath(g_Setup).c_str());
  {
    UniqueKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | kView32, key.put()) != ERROR_SUCCESS) return;
    // The entry belongs to this installation only while it names this folder; an installation of the product
    // into another folder has written its own entry over it since.
    kit::WideText location;
    if (!ReadPathValue(key.get(), L"InstallLocation", location) || !SamePath(location, job.dir)) return;
  }
  const LONG deleted = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), kView32, 0);
  if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) job.remarks |= kRemarkNotRemoved;
}

// Each key the setup program writes to, as one step: the uninstall entry goes whole while it names this folder; of
// the other keys, the values that name a program here, and the product's own key with its maker's key once empty.
void RemoveRegistryValues(UninstallJob& job) {
  const kit::List<RegistryValue> values = BuildRegistryValues(g_Setup, FinalDirOf(job).c_str(), true);
  const kit::Text uninstallKey = UninstallKeyPath(g_Setup);
  for (const kit::Text& key : RegistryKeysOf(values)) {
    Step(job);
    if (key == uninstallKey) {
      RemoveUninstallEntry(job);
      continue;
    }
    const kit::WideText path = KeyPath(key.c_str());
    for (const RegistryValue& value : values) {
      if (value.subkey == key) DeleteValuePointingHere(job, path, Widen936(kit::Text(value.name)).c_str());
    }
    if (key == kVendorKey) {
      DeleteKeyIfEmpty(job, path);
      DeleteKeyIfEmpty(job, KeyPath(kVendorRootKey));
    }
  }
}

// ---- files and folders --------------------------------------------------------------------------------------------

bool IsMissingError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

// Schedules the object at `path` for deletion at the next restart, when its real path is `expectedFinal`. The system
// deletes by path then, so a link found now is never scheduled.
bool ScheduleAtRestart(const kit::WideText& path, const kit::WideText& expectedFinal) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
  if (expectedFinal.empty() || !SamePath(FinalPathOf(path.c_str()), expectedFinal)) return false;
  return MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

// A file or folder of ours opened for deletion now and deleted later through the same handle: while it is held,
// nobody can open it without sharing its deletion, so nothing can keep it from going once its own user (the original
// uninstaller) has ended, and nothing can stand in for it.
class HeldForRemoval {
 public:
  // Removed: held, ready to go. Absent, Kept, LinkKept and Failed as RemoveItem answers them; nothing is held then.
  RemoveOutcome Open(const kit::WideText& path, const kit::WideText& expectedFinal, ItemKind kind) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return IsMissingError(GetLastError()) ? RemoveOutcome::Absent : RemoveOutcome::Failed;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return RemoveOutcome::LinkKept;
    UniqueFile handle(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return IsMissingError(GetLastError()) ? RemoveOutcome::Absent : RemoveOutcome::Failed;
    FILE_ATTRIBUTE_TAG_INFO opened = {};
    if (!GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &opened, sizeof opened)) {
      return RemoveOutcome::Failed;
    }
    if ((opened.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return RemoveOutcome::LinkKept;
    wchar_t real[2 * MAX_PATH];
    const DWORD n = GetFinalPathNameByHandleW(handle.get(), real, 2 * MAX_PATH, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= 2 * MAX_PATH || expectedFinal.empty() || !SamePath(kit::WideText(real, n), expectedFinal)) {
      return RemoveOutcome::LinkKept;
    }
    if (((opened.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != (kind == ItemKind::EmptyFolder)) {
      return RemoveOutcome::Kept;
    }
    m_handle = std::move(handle);
    return RemoveOutcome::Removed;
  }

  bool Held() const { return static_cast<bool>(m_handle); }

  // Marks the held object for deletion, which happens when the handle is let go.
  bool MarkForDeletion() {
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return m_handle &&
           SetFileInformationByHandle(m_handle.get(), FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
  }

  void LetGo() { m_handle.reset(); }

 private:
  UniqueFile m_handle;
};

void RemoveFiles(UninstallJob& job, const kit::List<kit::Text>& files, const kit::WideText& dirFinal) {
  for (const kit::Text& relative : files) {
    Step(job);
    const kit::WideText name = Widen936(relative);
    const kit::WideText path = Under(job.dir, name);
    if (name.empty() || path.size() >= MAX_PATH) continue;  // the setup program could not have written it either
    const kit::WideText expected = Under(dirFinal, name);
    const RemoveOutcome outcome = RemoveItem(path.c_str(), expected, ItemKind::File);
    // Ours but in use (or, without a working copy, the running uninstaller itself): the system removes it at the
    // next restart, and the exit code says so.
    if (outcome == RemoveOutcome::Failed && ScheduleAtRestart(path, expected)) {
      job.remarks |= kRemarkAtRestart;
      job.atRestart.push_back(relative);
      continue;
    }
    Note(job, outcome);
  }
}

void RemoveFolders(UninstallJob& job, const kit::List<kit::Text>& folders, const kit::WideText& dirFinal) {
  for (const kit::Text& relative : folders) {
    Step(job);
    const kit::WideText name = Widen936(relative);
    const kit::WideText path = Under(job.dir, name);
    if (name.empty() || path.size() >= MAX_PATH) continue;
    // A folder that still holds something (a user's file) simply stays.
    Note(job, RemoveItem(path.c_str(), Under(dirFinal, name), ItemKind::EmptyFolder));
  }
}

// The folders that hold a file going at the restart follow it then, deepest first: pending deletions are carried
// out in order, and a folder goes only while it is empty (one that keeps a user's file stays).
void ScheduleFoldersOfRestartFiles(UninstallJob& job, const kit::List<kit::Text>& folders,
                                   const kit::WideText& dirFinal) {
  for (const kit::Text& folder : folders) {
    const kit::Text prefix = folder + '\\';
    const bool holdsOne = std::any_of(job.atRestart.begin(), job.atRestart.end(), [&](const kit::Text& file) {
      return file.size() > prefix.size() && std::memcmp(file.c_str(), prefix.c_str(), prefix.size()) == 0;
    });
    if (!holdsOne) continue;
    const kit::WideText name = Widen936(folder);
    ScheduleAtRestart(Under(job.dir, name), Under(dirFinal, name));
  }
}

// True when the folder holds nothing but the file `name`.
bool HoldsOnly(const kit::WideText& dir, const kit::WideText& name) {
  WIN32_FIND_DATAW entry;
  UniqueFind search(FindFirstFileW(Under(dir, L"*").c_str(), &entry));
  if (!search) return false;
  do {
    if (std::wcscmp(entry.cFileName, L".") == 0 || std::wcscmp(entry.cFileName, L"..") == 0) continue;
    if (_wcsicmp(entry.cFileName, name.c_str()) != 0) return false;
  } while (FindNextFileW(search.get(), &entry));
  return true;
}

// The working copy's side of the original's file, before the hand-over: held for deletion once the original has
// ended, or, when something else keeps it, scheduled for the restart.
void HoldOriginal(UninstallJob& job, const kit::Text& ownFile, const kit::WideText& dirFinal, HeldForRemoval& held) {
  Step(job);
  const kit::WideText name = Widen936(ownFile);
  const kit::WideText path = Under(job.dir, name);
  const kit::WideText expected = Under(dirFinal, name);
  const RemoveOutcome outcome = held.Open(path, expected, ItemKind::File);
  if (outcome == RemoveOutcome::Failed && ScheduleAtRestart(path, expected)) {
    job.remarks |= kRemarkAtRestart;
    job.atRestart.push_back(ownFile);
    return;
  }
  Note(job, outcome);
}

// The install folder, before the hand-over: removed now when nothing of ours is left in it; held for deletion after
// the original's file when that is all it holds; scheduled after what goes at the restart. A folder that keeps a
// user's file stays, which is no remark.
void SettleInstallFolder(UninstallJob& job, const kit::WideText& dirFinal, const HeldForRemoval& original,
                         const kit::Text& ownFile, HeldForRemoval& held) {
  Step(job);
  if (IsDriveRoot(job.dir)) return;
  if (!job.atRestart.empty()) {
    ScheduleAtRestart(job.dir, dirFinal);
    return;
  }
  if (!original.Held()) {
    Note(job, RemoveItem(job.dir.c_str(), dirFinal, ItemKind::EmptyFolder));
    return;
  }
  if (!HoldsOnly(job.dir, Widen936(ownFile))) return;
  const RemoveOutcome outcome = held.Open(job.dir, dirFinal, ItemKind::EmptyFolder);
  if (outcome == RemoveOutcome::Failed) {
    // Something keeps the folder open: it follows the original's file at the restart.
    job.remarks |= ScheduleAtRestart(job.dir, dirFinal) ? kRemarkAtRestart : kRemarkNotRemoved;
    return;
  }
  Note(job, outcome);
}

// After the hand-over, once the original has ended: what was held goes. The original's image may stay mapped a
// moment after its process has ended, hence the few tries; a file that still cannot go is scheduled after all.
void RemoveHeld(UninstallJob& job, const kit::Text& ownFile, const kit::WideText& dirFinal, HeldForRemoval& original,
                HeldForRemoval& folder) {
  constexpr int kTries = 50;
  constexpr DWORD kTryPauseMs = 100;
  if (original.Held()) {
    bool marked = original.MarkForDeletion();
    for (int attempt = 1; attempt < kTries && !marked; ++attempt) {
      Sleep(kTryPauseMs);
      marked = original.MarkForDeletion();
    }
    original.LetGo();
    if (!marked) {
      folder.LetGo();
      const kit::WideText name = Widen936(ownFile);
      ScheduleAtRestart(Under(job.dir, name), Under(dirFinal, name));
      if (!IsDriveRoot(job.dir)) ScheduleAtRestart(job.dir, dirFinal);
      return;
    }
  }
  folder.MarkForDeletion();  // a folder that a user's file has come into meanwhile stays
  folder.LetGo();
}

std::size_t CommandCount() {
  RecordCheck all;
  all.state = RecordState::Usable;
  all.commandsMatch = true;
  return BuildUninstallCommands(g_Setup, all, "C:", false).size();
}

}  // namespace

void PrepareUninstallJob(UninstallJob& job) {
  ReadFileList(job.dir, job.listed);
  const RemovalPlan plan = BuildRemovalPlan(g_Setup, job.listed);
  const int shortcutSteps = static_cast<int>(BuildShortcutFiles(g_Setup, "C:").size()) + 1;  // and the group folder
  const int registrySteps = static_cast<int>(RegistryKeysOf(BuildRegistryValues(g_Setup, "C:", true)).size());
  job.total = static_cast<int>(CommandCount()) + shortcutSteps + registrySteps +
              static_cast<int>(plan.files.size() + 1 + plan.lastFiles.size() + plan.folders.size()) + 1;
}

DWORD WINAPI UninstallWorker(LPVOID param) {
  UninstallJob& job = *static_cast<UninstallJob*>(param);
  if (!job.record.commandsMatch) job.remarks |= kRemarkCommandsRefused;
  if (!job.record.namesMatch) job.remarks |= kRemarkNamesRefused;

  const kit::WideText dirFinal = FinalPathOf(job.dir.c_str());
  RunCommands(job, dirFinal);
  RemoveShortcuts(job);
  RemoveRegistryValues(job);
  const RemovalPlan plan = BuildRemovalPlan(g_Setup, job.listed);
  HeldForRemoval original;
  HeldForRemoval folder;
  if (dirFinal.empty()) {
    // The install folder cannot be opened: no file below it can be checked, so none is touched.
    job.remarks |= kRemarkNotRemoved;
  } else {
    RemoveFiles(job, plan.files, dirFinal);
    if (job.handBack == nullptr) {
      // Running from the install folder itself (no working copy could be made): its own file cannot go before the
      // restart.
      RemoveFiles(job, kit::List<kit::Text>{plan.ownFile}, dirFinal);
    } else {
      HoldOriginal(job, plan.ownFile, dirFinal, original);
    }
    RemoveFiles(job, plan.lastFiles, dirFinal);
    RemoveFolders(job, plan.folders, dirFinal);
    ScheduleFoldersOfRestartFiles(job, plan.folders, dirFinal);
    SettleInstallFolder(job, dirFinal, original, plan.ownFile, folder);
  }
  // Everything the code reports is settled: the original may end with it now.
  if (job.handBack != nullptr) {
    job.handBack->Report(ExitCodeForRemarks(job.remarks));
    job.handBack->WaitForOriginal(kOriginalEndWaitMs);
  }
  RemoveHeld(job, plan.ownFile, dirFinal, original, folder);
  job.done.store(job.total, std::memory_order_relaxed);
  job.finished.store(true, std::memory_order_release);
  return 0;
}
