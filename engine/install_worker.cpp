#include "engine/install_worker.h"

#include <shlwapi.h>

#include "engine/file_ops.h"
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

void DeleteStaleEntries(const char* workerDir) {
  const auto& list = g_Setup.DeleteList;
  for (int i = 0; i < list.count; ++i) {
    const char* entry = list.slots[i].text;
    char path[kPathBytes];
    wchar_t widePath[kPathBytes];
    if (!JoinPath(path, sizeof path, workerDir, WithoutLeadingSlash(entry)) || !Widen936(path, widePath, kPathBytes)) {
      continue;  // a path that does not fit names nothing of ours
    }
    if (NamesFolder(entry)) {
      if (PathFileExistsW(widePath)) DeleteFolderTree(widePath);
    } else {
      DeleteFileW(widePath);
    }
  }
}

void ExtractPayload(const char* workerDir) {
  const auto& table = g_Setup.PayloadTable;
  for (int i = 0; i < table.count; ++i) {
    char path[kPathBytes];
    wchar_t widePath[kPathBytes];
    if (!JoinPath(path, sizeof path, workerDir, table.slots[i].text) || !Widen936(path, widePath, kPathBytes)) {
      continue;
    }
    CreateFolderPath(widePath);
    ExtractResourceToFile(static_cast<WORD>(IDR_PAYLOAD_FIRST + i), L"IVL", widePath);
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
  CutTrailingBlanks(g_Setup.InstallDir);
  RemovePreviousShortcuts();

  char backslashCopy[kPathBytes];
  MakeWorkerForm(g_Setup.InstallDir, backslashCopy);
  wchar_t wideCopy[kPathBytes];
  Widen936(backslashCopy, wideCopy, kPathBytes);
  RemovePreviousUninstallEntry(wideCopy);

  DeleteStaleEntries(dir);
  Sleep(kPauseBeforeExtractionMs);
  ExtractPayload(dir);
  if (VendorKeyExists()) {
    RunInstalledCommands(dir, g_Setup.UpgradeCommands);
  } else {
    RunInstalledCommands(dir, g_Setup.FreshInstallCommands);
  }

  MakeFinalForm(g_Setup.InstallDir);
  WriteUninstallRecord(wideCopy);
  if (g_Setup.Options.CreateShortcuts) CreateClientShortcuts();
  CreateStartMenuGroup();
  RegisterProduct();
  RunIconTool();

  InstallDone.store(1, std::memory_order_release);
  return 0;
}
