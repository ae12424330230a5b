#include "engine/uninstall_record.h"

#include <windows.h>

#include <share.h>
#include <shlwapi.h>

#include <cstdio>
#include <string>

#include "engine/install_log.h"
#include "engine/install_plan.h"
#include "setup/setup_config.h"

void WriteUninstallRecord(const wchar_t* dir) {
  InstallLog log(InstallLog::Mode::Truncate);
  const std::wstring path = std::wstring(dir) + L"\\uninstall.dat";
  if (PathFileExistsW(path.c_str())) {
    log.Line("path file exit");
    DeleteFileW(path.c_str());
  }
  std::FILE* record = _wfsopen(path.c_str(), L"wb", _SH_DENYNO);
  const DWORD openError = GetLastError();
  log.Line("", path.c_str());
  if (record == nullptr) {
    log.Line("open failed");
    log.Line("error code   ", openError);
    return;
  }
  log.Line("create file succeed");
  const std::vector<std::uint8_t> bytes = BuildUninstallRecord(
      g_Setup.ShortcutName, g_Setup.DisplayName, g_Setup.UninstallCommands.slots, g_Setup.UninstallCommands.count);
  std::fwrite(bytes.data(), 1, bytes.size(), record);
  std::fclose(record);
  Sleep(200);
}
