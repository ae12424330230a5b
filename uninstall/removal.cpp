#include "uninstall/removal.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include "kit/list.h"

#include "checks/running_client.h"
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

constexpr DWORD kClientCloseWaitMs = 3000;
constexpr DWORD kClientEndWaitMs = 1000;
constexpr int kClientRounds = 4;  // a few copies of the client are closed one after the other; then we give up
constexpr DWORD kOriginalEndWaitMs = 10000;
constexpr REGSAM kView32 = KEY_WOW64_32KEY;  // the 32-bit view, where the setup program writes

// The close request the client understands (the setup program's welcome page sends the same).
constexpr WPARAM kCloseRequestWParam = 1;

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

void RemoveFiles(UninstallJob& job, const kit::List<kit::Text>& files, const kit::WideText& dirFinal) {
  for (const kit::Text& relative : files) {
    Step(job);
    const kit::WideText name = Widen936(relative);
    const kit::WideText path = Under(job.dir, name);
    if (name.empty() || path.size() >= MAX_PATH) continue;  // the setup program could not have written it either
    const RemoveOutcome outcome = RemoveItem(path.c_str(), Under(dirFinal, name), ItemKind::File);
    if (outcome == RemoveOutcome::Failed && job.handBack == nullptr &&
        _stricmp(relative.c_str(), g_Setup.UninstallerName) == 0) {
      // Running from the install folder itself (no working copy could be made): the system removes the file at
      // the next restart.
      job.ownFileAtRestart = MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
      if (!job.ownFileAtRestart) job.remarks |= kRemarkNotRemoved;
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

std::size_t CommandCount() {
  RecordCheck all;
  all.state = RecordState::Usable;
  all.commandsMatch = true;
  return BuildUninstallCommands(g_Setup, all, "C:", false).size();
}

}  // namespace

void PrepareUninstallJob(UninstallJob& job) {
  const RemovalPlan plan = BuildRemovalPlan(g_Setup);
  const int shortcutSteps = static_cast<int>(BuildShortcutFiles(g_Setup, "C:").size()) + 1;  // and the group folder
  const int registrySteps = static_cast<int>(RegistryKeysOf(BuildRegistryValues(g_Setup, "C:", true)).size());
  job.total = static_cast<int>(CommandCount()) + shortcutSteps + registrySteps +
              static_cast<int>(plan.files.size() + plan.lastFiles.size() + plan.folders.size()) + 1;
}

DWORD WINAPI UninstallWorker(LPVOID param) {
  UninstallJob& job = *static_cast<UninstallJob*>(param);
  if (!job.record.commandsMatch) job.remarks |= kRemarkCommandsRefused;
  if (!job.record.namesMatch) job.remarks |= kRemarkNamesRefused;

  const kit::WideText dirFinal = FinalPathOf(job.dir.c_str());
  RunCommands(job, dirFinal);
  RemoveShortcuts(job);
  RemoveRegistryValues(job);
  const RemovalPlan plan = BuildRemovalPlan(g_Setup);
  if (dirFinal.empty()) {
    // The install folder cannot be opened: no file below it can be checked, so none is touched.
    job.remarks |= kRemarkNotRemoved;
  } else {
    RemoveFiles(job, plan.files, dirFinal);
  }
  if (job.handBack != nullptr) {
    job.handBack->Report(ExitCodeForRemarks(job.remarks));
    job.handBack->WaitForOriginal(kOriginalEndWaitMs);
  }
  if (!dirFinal.empty()) {
    RemoveFiles(job, plan.lastFiles, dirFinal);
    RemoveFolders(job, plan.folders, dirFinal);
    Step(job);
    if (!IsDriveRoot(job.dir)) {
      const RemoveOutcome outcome = RemoveItem(job.dir.c_str(), dirFinal, ItemKind::EmptyFolder);
      Note(job, outcome);
      // The install folder follows the uninstaller's own file at the restart, when nothing else is left in it;
      // the system removes a folder only while it is empty, so a file put there meanwhile keeps it.
      if (outcome == RemoveOutcome::Kept && job.ownFileAtRestart &&
          HoldsOnly(job.dir, Widen936(kit::Text(g_Setup.UninstallerName)))) {
        MoveFileExW(job.dir.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
      }
    }
  }
  job.done.store(job.total, std::memory_order_relaxed);
  job.finished.store(true, std::memory_order_release);
  return 0;
}

bool ClientRunning() { return FindProcessByName(kClientExeName) != 0; }

bool CloseRunningClient() {
  for (int round = 0; round < kClientRounds; ++round) {
    const DWORD pid = FindProcessByName(kClientExeName);
    if (pid == 0) return true;
    UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
    for (HWND window : {FindMarkedWindow(kMainWindowMark), FindMarkedClientWindow(kMainWindowMark, kChildWindowMark)}) {
      DWORD owner = 0;
      if (window != nullptr && GetWindowThreadProcessId(window, &owner) && owner == pid) {
        PostMessageW(window, WM_CLOSE, kCloseRequestWParam, 0);
      }
    }
    if (!process) return false;
    if (WaitForSingleObject(process.get(), kClientCloseWaitMs) == WAIT_TIMEOUT) {
      TerminateProcess(process.get(), 0);
      WaitForSingleObject(process.get(), kClientEndWaitMs);
    }
  }
  return FindProcessByName(kClientExeName) == 0;
}
