#include "wizard/wizard_main.h"

#include <memory>

#include "checks/path_rules.h"
#include "checks/reports.h"
#include "checks/running_client.h"
#include "kit/common_controls.h"
#include "kit/handles.h"
#include "kit/message_loop.h"
#include "setup/default_install_dir.h"
#include "setup/edition.h"
#include "setup/setup_config.h"
#include "skin/CCommonDlg.h"
#include "skin/surface.h"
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

// The first page needs none of the common controls: they are loaded and registered on a thread of their own while
// the page is made, not before it.
DWORD WINAPI LoadCommonControls(LPVOID) {
  kit::InitCommonControls(kWizardControlClasses);
  return 0;
}

// The first text drawn in the skin's face makes the system load its fonts (under Wine, tens of milliseconds); done
// here on a thread of its own, the page's controls find them loaded (or wait for the loading under way instead of
// starting it).
DWORD WINAPI LoadSkinFonts(LPVOID) {
  const UniqueFont font = CreateSkinFont(12);
  const UniqueMemoryDC dc(CreateCompatibleDC(nullptr));
  const SelectionScope selected(dc.get(), font.get());
  SIZE size = {};
  GetTextExtentPoint32W(dc.get(), L"\u5b89\u88c5", 2, &size);
  return 0;
}

}  // namespace

void RunWizardPages(int showCommand) {
  // The window system starts while the mutex, the start report and the directory are taken care of, and the first
  // page's images are decoded meanwhile on a thread of their own (under Wine, GDI+'s first decode waits for the
  // window system) while the page's window is made, so that making its controls only copies them. Every page after
  // it copies the images it shares with the pages before it instead of decoding them again.
  const UniqueHandle windowSystem = kit::StartWindowSystem();
  DecodedSkinImages images;
  FirstMainDlg::DecodeImagesAhead(images);
  DWORD threadId = 0;
  const UniqueHandle fonts(CreateThread(nullptr, 0, LoadSkinFonts, nullptr, 0, &threadId));
  if (AnotherWizardRuns()) {
    if (windowSystem) WaitForSingleObject(windowSystem.get(), INFINITE);
    const ComScope com;
    kit::InitCommonControls(kWizardControlClasses);
    ShowCommonMessage(kAlreadyRunningMessage, kMessageOk);
    return;
  }
  // The page's first step, the look for a running client, runs meanwhile as well.
  StartClientLookup();
  // The report's copy is written and started while the directory is resolved and the page is made.
  StartInstallReport(g_Setup.StartReportArgs);
  if (!ResolveInstallDir()) {
    // No usable default: the user still gets the wizard and picks a folder on the custom page.
    g_Setup.InstallDir[0] = '\0';
  }
  // The page needs the session's window system, which has been starting on a thread of its own.
  if (windowSystem) WaitForSingleObject(windowSystem.get(), INFINITE);
  const UniqueHandle controls(CreateThread(nullptr, 0, LoadCommonControls, nullptr, 0, &threadId));
  if (!controls) kit::InitCommonControls(kWizardControlClasses);

  kit::CMessageLoop loop;
  kit::_Module.AddMessageLoop(&loop);
  auto page = std::make_unique<FirstMainDlg>();
  if (page->Create(nullptr) == nullptr) {
    if (controls) WaitForSingleObject(controls.get(), INFINITE);
    FinishInstallReport();
    kit::_Module.RemoveMessageLoop();
    return;
  }
  // The report has started before the page appears; its program runs on while the page fades in, and a report asked
  // for later waits for it.
  WaitInstallReportStarted();
  page->ShowWindow(showCommand);
  {
    // COM is for what the pages open (the folder dialog, the licence page) and for the pages' accessible objects,
    // never before the first message: it starts while the page is still transparent, before its fade's first step
    // (under Wine it makes a hidden window, a millisecond that the page need not wait for), and ends after the pages.
    const ComScope com;
    // Before the page takes its first message, so that whatever it opens finds the common controls registered.
    if (controls) WaitForSingleObject(controls.get(), INFINITE);
    loop.Run();
    kit::_Module.RemoveMessageLoop();
    if (page->IsWindow()) page->DestroyWindow();
    page.reset();
  }
  FinishInstallReport();
}
