#include "checks/reports.h"

#include <windows.h>

#include <sddl.h>

#include <cstdio>
#include <cstring>

#include "engine/file_ops.h"
#include "engine/worker_paths.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "resources/resource.h"
#include "setup/setup_config.h"

namespace {

// Administrators and SYSTEM may change the folder; everyone else may only read and run what is in it. The
// temporary folder of an elevated program is writable by the same user's unelevated programs, which could
// otherwise swap the copy between writing and starting it.
constexpr wchar_t kPrivateFolderSddl[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";
constexpr int kFolderAttempts = 16;

// Creates a new folder under tempDir with the private ACL; a name that already exists is never reused.
bool CreatePrivateFolder(const char* tempDir, char (&folder)[kPathBytes]) {
  UniqueLocal descriptor;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kPrivateFolderSddl, SDDL_REVISION_1, &sd, nullptr)) {
    return false;
  }
  descriptor.reset(sd);
  SECURITY_ATTRIBUTES sa = {sizeof sa, sd, FALSE};
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    const unsigned long tag = (GetTickCount() * 2654435761u) ^ (GetCurrentProcessId() << 8) ^ attempt;
    const int n = std::snprintf(folder, sizeof folder, "%sVeloraReport-%08lX", tempDir, tag & 0xFFFFFFFFul);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof folder) return false;
    if (CreateDirectoryA(folder, &sa)) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

}  // namespace

void SendInstallReport(const char* args) {
  char tempDir[kPathBytes];
  const DWORD tempLength = GetTempPathA(sizeof tempDir, tempDir);
  if (tempLength == 0 || tempLength >= sizeof tempDir) return;

  char folder[kPathBytes];
  if (!CreatePrivateFolder(tempDir, folder)) return;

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
