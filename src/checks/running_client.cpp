#include "checks/running_client.h"

#include <tlhelp32.h>

#include <cwchar>

#include "checks/path_rules.h"
#include "checks/reports.h"
#include "kit/handles.h"
#include "kit/text.h"
#include "setup/setup_config.h"

namespace {

// The close request the client understands: wParam 1 tells it the installer is asking.
constexpr WPARAM kCloseRequestWParam = 1;
constexpr LPARAM kCloseRequestLParam = 0;

constexpr DWORD kClientCloseWaitMs = 3000;
constexpr DWORD kClientEndWaitMs = 1000;
constexpr int kClientRounds = 4;  // a few copies of the client are closed one after the other; then we give up

struct MarkSearch {
  const wchar_t* mark;
  HWND found;
};

BOOL CALLBACK TestMark(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<MarkSearch*>(context);
  // A property of the right name that holds anything but the window's own handle is someone else's.
  if (GetPropW(window, search->mark) == reinterpret_cast<HANDLE>(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// An exact, ordinal comparison within the entry's fixed field. lstrcmpW would compare linguistically, where
// names that differ only in ignorable characters compare equal.
bool ExeNameEquals(const wchar_t (&exeFile)[MAX_PATH], const wchar_t* name) {
  const std::size_t length = std::wcslen(name);
  return length < MAX_PATH && kit::BoundedLength(exeFile, MAX_PATH) == length &&
         std::wmemcmp(exeFile, name, length) == 0;
}

bool UserAgreesToCloseClient(const AskUser& ask) { return ask(kClientRunningQuestion, kMessageYesNo) == kAnswerFirst; }

void PostCloseRequest(HWND window) {
  if (window != nullptr) PostMessageW(window, WM_CLOSE, kCloseRequestWParam, kCloseRequestLParam);
}

// StartClientLookup's thread until its answer has been taken, and the answer (read only after the thread has ended).
UniqueHandle g_lookup;
DWORD g_lookupPid = 0;

DWORD WINAPI LookUpClient(LPVOID) {
  g_lookupPid = FindProcessByName(kClientExeName);
  return 0;
}

// The answer of a lookup started ahead, once; a fresh look when none was.
DWORD TakeClientLookup() {
  if (!g_lookup) return FindProcessByName(kClientExeName);
  WaitForSingleObject(g_lookup.get(), INFINITE);
  g_lookup.reset();
  return g_lookupPid;
}

}  // namespace

void StartClientLookup() {
  if (g_lookup) TakeClientLookup();  // one lookup at a time: the answer of the one before is dropped
  DWORD threadId = 0;
  g_lookup.reset(CreateThread(nullptr, 0, LookUpClient, nullptr, 0, &threadId));
}

DWORD FindProcessByName(const wchar_t* name) {
  UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    if (ExeNameEquals(entry.szExeFile, name)) return entry.th32ProcessID;
  }
  return 0;
}

bool TerminateRunningClient(const AskUser& ask) {
  const DWORD pid = FindProcessByName(kClientExeName);
  if (pid == 0) return false;
  if (!UserAgreesToCloseClient(ask)) return true;
  // Failures are not reported: the installation then meets files in use, as after any other failed shutdown.
  UniqueHandle process(OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid));
  if (process) TerminateProcess(process.get(), 0);
  return false;
}

bool CloseRunningClientWindows(const AskUser& ask) {
  if (TakeClientLookup() == 0) return false;
  if (!UserAgreesToCloseClient(ask)) {
    SendInstallReport(g_Setup.CancelReportArgs);
    return true;
  }
  PostCloseRequest(FindMarkedWindow(kMainWindowMark));
  // Looked up anew: a main window that has gone away meanwhile yields no descendant.
  PostCloseRequest(FindMarkedClientWindow(kMainWindowMark, kChildWindowMark));
  return false;
}

HWND FindMarkedWindow(const wchar_t* mark) {
  MarkSearch search = {mark, nullptr};
  EnumWindows(TestMark, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindMarkedChildWindow(HWND parent, const wchar_t* mark) {
  // EnumChildWindows with no parent would walk the top-level windows instead.
  if (parent == nullptr) return nullptr;
  MarkSearch search = {mark, nullptr};
  EnumChildWindows(parent, TestMark, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindMarkedClientWindow(const wchar_t* mainMark, const wchar_t* childMark) {
  HWND main = FindMarkedWindow(mainMark);
  return main != nullptr ? FindMarkedChildWindow(main, childMark) : nullptr;
}

bool ClientRunning() { return FindProcessByName(kClientExeName) != 0; }

bool CloseRunningClient() {
  for (int round = 0; round < kClientRounds; ++round) {
    const DWORD pid = FindProcessByName(kClientExeName);
    if (pid == 0) return true;
    UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
    for (HWND window : {FindMarkedWindow(kMainWindowMark), FindMarkedClientWindow(kMainWindowMark, kChildWindowMark)}) {
      DWORD owner = 0;
      if (window != nullptr && GetWindowThreadProcessId(window, &owner) && owner == pid) PostCloseRequest(window);
    }
    if (!process) return false;
    if (WaitForSingleObject(process.get(), kClientCloseWaitMs) == WAIT_TIMEOUT) {
      TerminateProcess(process.get(), 0);
      WaitForSingleObject(process.get(), kClientEndWaitMs);
    }
  }
  return FindProcessByName(kClientExeName) == 0;
}
