#include "checks/reports.h"

#include <windows.h>

#include <cstring>

#include "engine/file_ops.h"
#include "engine/worker_paths.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "resources/resource.h"
#include "setup/edition.h"
#include "setup/setup_config.h"

namespace {

// The report being sent on its own thread, and the event it sets once its program has been started (or could not
// be); both closed once the thread has been waited for.
UniqueHandle g_reportThread;
UniqueHandle g_reportStarted;

void SendNow(const char* args, HANDLE started = nullptr) {
  char folder[kPathBytes];
  if (!CreatePrivateTempFolder(kEditionReportFolderPrefix, folder)) return;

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
  if (BuildReportCommand(command, copy, args)) RunAndWaitNarrow(command, started);
}

DWORD WINAPI ReportThread(LPVOID args) {
  SendNow(static_cast<const char*>(args), g_reportStarted.get());
  return 0;
}

}  // namespace

void SendInstallReport(const char* args) {
  FinishInstallReport();
  SendNow(args);
}

void StartInstallReport(const char* args) {
  FinishInstallReport();
  g_reportStarted.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  DWORD threadId = 0;
  g_reportThread.reset(CreateThread(nullptr, 0, ReportThread, const_cast<char*>(args), 0, &threadId));
  if (!g_reportThread) SendNow(args);
}

void WaitInstallReportStarted() {
  if (!g_reportThread) return;
  // The thread's end counts too: a report that never got as far as its program sets no event.
  HANDLE waits[2] = {g_reportThread.get(), g_reportStarted.get()};
  WaitForMultipleObjects(g_reportStarted ? 2 : 1, waits, FALSE, INFINITE);
}

void FinishInstallReport() {
  if (!g_reportThread) return;
  WaitForSingleObject(g_reportThread.get(), INFINITE);
  g_reportThread.reset();
  g_reportStarted.reset();
}
