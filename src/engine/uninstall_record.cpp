#include "engine/uninstall_record.h"

#include <windows.h>

#include "kit/text.h"

#include "engine/install_log.h"

void LogUninstallRecord(const InstallJob& job) {
  InstallLog log(InstallLog::Mode::Append);
  const kit::WideText path = kit::WideText(job.wideBackslashDir) + L"\\uninstall.dat";
  log.Line("", path.c_str());
  log.Line("create file succeed");
  Sleep(200);
}
