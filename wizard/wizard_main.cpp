#include "wizard/wizard_main.h"

#include <memory>

#include "checks/path_rules.h"
#include "checks/reports.h"
#include "kit/common_controls.h"
#include "kit/handles.h"
#include "kit/message_loop.h"
#include "setup/default_install_dir.h"
#include "setup/edition.h"
#include "setup/setup_config.h"
#include "skin/CCommonDlg.h"
#include "wizard/FirstMainDlg.h"

namespace {

constexpr DWORD kWizardControlClasses = ICC_BAR_CLASSES;

// True when another copy of the wizard runs. The first copy keeps its mutex until the process ends.
bool AnotherWizardRuns() {
  UniqueHandle mutex(CreateMutexW(nullptr, FALSE, kEditionInstanceMutexName));
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) return true;
  // The first copy's mutex is never closed: the process ends with it held. One that could not be created counts as
  // the first copy.
  mutex.release();
  return false;
}

}  // namespace

void RunWizardPages(int showCommand) {
  // The window system starts while the directory, the mutex and the start report are taken care of.
  const UniqueHandle windowSystem = kit::StartWindowSystem();
  if (!ResolveInstallDir()) {
    // No usable default: the user still gets the wizard and picks a folder on the custom page.
    g_Setup.InstallDir[0] = '\0';
  }
  if (AnotherWizardRuns()) {
    if (windowSystem) WaitForSingleObject(windowSystem.get(), INFINITE);
    const ComScope com;
    kit::InitCommonControls(kWizardControlClasses);
    ShowCommonMessage(kAlreadyRunningMessage, kMessageOk);
    return;
  }
  SendInstallReport(g_Setup.StartReportArgs);
  // The first page's images are decoded before its window is made, so that making it only copies them; every page
  // after it copies the images it shares with the pages before it instead of decoding them again. (Under Wine, GDI+
  // waits for the window system before its first decode.)
  DecodedSkinImages images;
  FirstMainDlg::DecodeImagesAhead(images);
  // Only now COM and the common controls: both need the session's window system (under Wine, COM makes a hidden
  // window), which has been starting on a thread of its own while the report was sent.
  if (windowSystem) WaitForSingleObject(windowSystem.get(), INFINITE);
  const ComScope com;
  kit::InitCommonControls(kWizardControlClasses);

  kit::CMessageLoop loop;
  kit::_Module.AddMessageLoop(&loop);
  auto page = std::make_unique<FirstMainDlg>();
  if (page->Create(nullptr) == nullptr) {
    kit::_Module.RemoveMessageLoop();
    return;
  }
  page->ShowWindow(showCommand);
  loop.Run();
  kit::_Module.RemoveMessageLoop();
  if (page->IsWindow()) page->DestroyWindow();
}
