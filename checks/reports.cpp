#include "checks/reports.h"

#include <windows.h>

#include <cstring>

#include "engine/file_ops.h"
#include "engine/worker_paths.h"
#include "kit/cp936.h"
#include "resources/resource.h"
#include "setup/setup_config.h"

void SendInstallReport(const char* args) {
  char folder[kPathBytes];
  if (!CreatePrivateTempFolder("VeloraReport-", folder)) return;

  char copy[kPathBytes];
  if (GetTempFileNameA(folder, "Ver", 0, copy) == 0) {
    RemoveDirectoryA(folder);
    return;
  }
  wchar_t widePath[kPathBytes];
  if (Widen936(copy, widePath, kPathBytes)) ExtractResourceToFile(IDR_REPORT_TOOL, L"EXE", widePath);
  // Registered before it starts, so that a copy still running or locked now is still removed at restart;
  // the folder after its file, because pending renames are carried out in order.
  MoveFileExA(copy, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  MoveFileExA(folder, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);

  char command[kPathBytes];
  if (BuildReportCommand(command, copy, args)) RunAndWaitNarrow(command);
}
