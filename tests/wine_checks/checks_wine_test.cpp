// The running-client and install-path checks against a real Wine prefix: processes found by name and ended, the
// earlier installation's location read from the registry, folders created, free space measured, the check
// sequences driven through a real EDIT control, and the folder dialog. Run by tests/wine_checks/run.sh.
//
// checks_wine_test --standin WINPATH --client WINPATH [--drive-exact D:] [--drive-below E:] [--drive-30 F:]
//   --standin      the generic stand-in; copied under the client's name, it is a client process without windows
//   --client       the client stand-in, with marked windows (needs a display)
//   --drive-*      drives with exactly 22 MiB, 21.996 MiB and 30 MiB free, when the runner could make them
//
// A console program of tests/wine_common/check.h; the tests are grouped by what they check, one file each.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/wine_checks/fixture.h"

namespace wine_checks {

// running_client_test.cpp
void TestFindProcessByName();
void TestTerminateRunningClient();
void TestCloseRunningClientWindowsWithoutWindows();
void TestClientLookupAhead();
void TestMarkedWindows();
void TestCloseRunningClientWindowsWithClient();
// previous_location_test.cpp
void TestLoadPreviousInstallDir();
// install_path_test.cpp
void TestFreeSpace();
void TestEnsureDrivePath();
void TestNarrowPathText();
void TestBrowseInstallDir(HWND page, HWND edit);
// check_sequences_test.cpp
void TestQuickInstall();
void TestCustomSequencesKeepingTheClient();
void TestCustomSequences(HWND edit);

namespace {

bool ParseArguments(int argc, wchar_t** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::wstring name = argv[i];
    std::wstring* target = name == L"--standin"       ? &g_options.standin
                           : name == L"--client"      ? &g_options.client
                           : name == L"--drive-exact" ? &g_options.driveExact
                           : name == L"--drive-below" ? &g_options.driveBelow
                           : name == L"--drive-30"    ? &g_options.drive30
                                                      : nullptr;
    if (target == nullptr) return false;
    *target = argv[i + 1];
  }
  const bool drives = g_options.driveExact.empty() == g_options.driveBelow.empty() &&
                      g_options.driveExact.empty() == g_options.drive30.empty();
  return !g_options.standin.empty() && !g_options.client.empty() && drives;
}

}  // namespace
}  // namespace wine_checks

int wmain(int argc, wchar_t** argv) {
  using namespace wine_checks;
  if (!ParseArguments(argc, argv)) {
    std::printf(
        "usage: checks_wine_test --standin PATH --client PATH [--drive-exact D: --drive-below E: "
        "--drive-30 F:]\n");
    return 2;
  }
  // Unbuffered, so that what was printed survives a program that is ended from outside.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  ComScope com;

  TestFindProcessByName();
  TestTerminateRunningClient();
  TestCloseRunningClientWindowsWithoutWindows();
  TestClientLookupAhead();
  TestQuickInstall();
  TestLoadPreviousInstallDir();
  TestFreeSpace();
  TestEnsureDrivePath();
  TestNarrowPathText();
  TestCustomSequencesKeepingTheClient();

  DWORD windowError = 0;
  HWND page = CreateTopLevel(L"STATIC", L"page", 0, windowError);
  // The custom page's path box: an EDIT that scrolls rather than refusing text wider than itself.
  HWND edit = CreateTopLevel(L"EDIT", L"pathEdit", ES_AUTOHSCROLL, windowError);
  if (page != nullptr && edit != nullptr) {
    TestCustomSequences(edit);
    TestMarkedWindows();
    TestCloseRunningClientWindowsWithClient();
    TestBrowseInstallDir(page, edit);
    PumpMessages();
  } else {
    check::Group("windows");
    char why[96];
    std::snprintf(why, sizeof why, "no window could be created (error %lu): is there a display?", windowError);
    check::Skip(why);
  }

  check::Group("script");
  CHECK(g_unscriptedQuestions == 0);
  return check::Summary();
}