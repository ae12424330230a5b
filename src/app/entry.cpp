#include "app/entry.h"

#include <shellapi.h>

#include <cstring>
#include "kit/text.h"

#include "checks/install_lock.h"
#include "checks/install_path.h"
#include "checks/reports.h"
#include "checks/running_client.h"
#include "engine/install_worker.h"
#include "kit/argument_list.h"
#include "kit/common_controls.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "kit/message_loop.h"
#include "kit/system_proc.h"
#include "setup/default_install_dir.h"
#include "setup/install_dir.h"
#include "setup/setup_config.h"
#include "wizard/wizard_main.h"

namespace {

constexpr DWORD kPollIntervalMs = 1000;

// Libraries that Windows loads on demand come from the system folder only, never from the folder the setup
// program was started from (often a downloads folder).
void RestrictDllSearch() {
  const auto restrict = VELORA_SYSTEM_PROC(L"kernel32", SetDefaultDllDirectories);
  if (restrict != nullptr) restrict(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// The directory argument of "/verysilent x <dir>", '?' standing for a blank. False when it is not a usable
// absolute folder that fits in 259 bytes of code page 936.
bool TakeSilentDirectory(const wchar_t* argument) {
  char dir[kPathBytes];
  if (Narrow936(argument, dir, sizeof dir) != NarrowOutcome::Ok) return false;
  RestoreSpaces(dir);
  if (!IsAbsoluteInstallPath(dir)) return false;
  std::memset(g_Setup.InstallDir, 0, sizeof g_Setup.InstallDir);
  std::memcpy(g_Setup.InstallDir, dir, std::strlen(dir));
  return true;
}

// Installs into the folder that the command line or the default chose, as one job made here and kept until the
// worker has ended. Everything that can refuse the run does so before anything is sent or written: a folder that can
// never hold the installation (a device name, a root, a file, too long for the payload), another installation
// running, a disk without room for the job's bytes (an earlier installation there would otherwise lose files
// half-way).
int InstallSilently() {
  InstallOptions options = g_Setup.Options;
  options.AutoRun = 0;
  const InstallJob job = MakeInstallJob(g_Setup.InstallDir, options);
  if (!CanHoldInstallation(job.chosenDir)) return kExitRefusedInput;
  if (!TakeInstallLock()) return kExitAnotherInstall;
  if (!HasRoomForInstallation(job.chosenDir, job.bytesNeeded)) return kExitRefusedInput;
  // A running client keeps its files in use: on Windows they could not be replaced, and the installation would mix
  // versions. Nobody can be asked here, so it goes as it goes for the uninstaller's -s.
  CloseRunningClient();
  // The shortcut step's shell verbs need the window system, more than a second from now; nobody waits for its start.
  kit::StartWindowSystem();
  SendInstallReport(g_Setup.StartReportArgs);
  const UniqueHandle worker = StartInstall(job);
  if (!worker) return kExitNoWorker;
  // Look at the flag once a second, but wake as soon as the worker has ended instead of sleeping out the second:
  // the flag is its last action, so its end is when the flag can be seen.
  while (InstallDone.load(std::memory_order_acquire) == 0) WaitForSingleObject(worker.get(), kPollIntervalMs);
  // 1 only for an installation that wrote everything; the log names what was not written.
  const std::uint8_t failures = InstallFailures.load(std::memory_order_relaxed);
  if ((failures & kNothingChanged) != 0) return kExitNothingChanged;
  return failures == 0 ? kExitSilentDone : kExitIncomplete;
}

// COM and the window system are started by the pages themselves, around the steps that need no window
// (wizard/wizard_main.cpp).
int RunWizard(HINSTANCE instance, int showCommand) {
  kit::_Module.Init(instance);
  RunWizardPages(showCommand);
  kit::_Module.Term();
  return kExitSilentDone;
}

}  // namespace

int RunSetup(HINSTANCE instance, int showCommand) {
  RestrictDllSearch();
  const kit::ArgumentList args;
  switch (SelectRunMode(args.argc(), args.argv())) {
    case RunMode::SilentIntoGivenDir:
      // The argument is checked before anything is sent or written, so refused input leaves no trace.
      if (!TakeSilentDirectory(args.argv()[3])) return kExitRefusedInput;
      return InstallSilently();
    case RunMode::SilentIntoDefaultDir:
      if (!ResolveInstallDir()) return kExitRefusedInput;
      return InstallSilently();
    case RunMode::Wizard:
      break;
  }
  return RunWizard(instance, showCommand);
}
