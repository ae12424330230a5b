#include "engine/uninstall_record.h"

#include <windows.h>

#include <shlwapi.h>

#include "kit/text.h"

#include "engine/file_ops.h"
#include "engine/install_log.h"
#include "engine/install_plan.h"
#include "setup/setup_config.h"

bool WriteUninstallRecord(const InstallJob& job) {
  InstallLog log(InstallLog::Mode::Append);
  const kit::WideText path = kit::WideText(job.wideBackslashDir) + L"\\uninstall.dat";
  // A link in the record's place is neither deleted nor written through: it may point anywhere.
  if (IsLink(path.c_str())) {
    log.LinkRefused(path.c_str());
    return false;
  }
  if (PathFileExistsW(path.c_str())) {
    log.Line("path file exit");
    DeleteFileW(path.c_str());
  }
  const SetupConfig& config = *job.config;
  const kit::List<std::uint8_t> bytes = BuildUninstallRecord(
      config.ShortcutName, config.DisplayName, config.UninstallCommands.slots, config.UninstallCommands.count);
  // Written whole or not at all: a record cut short on a full drive would be read by the uninstaller and by the
  // next installation, and "create file succeed" is logged only once every byte is in place.
  const WriteOutcome outcome = WriteFileReplacing(path.c_str(), bytes.data(), static_cast<DWORD>(bytes.size()));
  if (outcome.stage != WriteStage::Done) {
    log.FileNotWritten(path.c_str(), outcome);
    return false;
  }
  log.Line("", path.c_str());
  log.Line("create file succeed");
  Sleep(200);
  return true;
}
