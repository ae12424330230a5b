#include "checks/reports.h"

#include <windows.h>

#include <cstring>

#include "engine/file_ops.h"
#include "engine/worker_paths.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "resources/resource.h"
#include "setup/setup_config.h"

namespace {

// The report being sent on its own thread; closed once it has been waited for.
UniqueHandle& ReportInFlight() {
  static UniqueHandle thread;
  return thread;
}

void SendNow(const char* args) {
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

DWORD WINAPI ReportThread(LPVOID args) {
  SendNow(static_cast<const char*>(args));
  return 0;
}

}  // namespace

void SendInstallReport(const char* args) {
  FinishInstallReport();
  SendNow(args);
}

void StartInstallReport(const char* args) {
  FinishInstallReport();
  DWORD threadId = 0;
  ReportInFlight().reset(CreateThread(nullptr, 0, ReportThread, const_cast<char*>(args), 0, &threadId));
  if (!ReportInFlight()) SendNow(args);
}

void FinishInstallReport() {
  UniqueHandle& thread = ReportInFlight();
  if (!thread) return;
  WaitForSingleObject(thread.get(), INFINITE);
  thread.reset();
}
