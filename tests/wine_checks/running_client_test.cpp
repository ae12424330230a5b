// The running client: found by name, ended, or asked to close through its marked windows.
#include <windows.h>

#include "checks/path_rules.h"
#include "checks/running_client.h"
#include "tests/wine_checks/fixture.h"

namespace wine_checks {

void TestFindProcessByName() {
  check::Group("FindProcessByName");
  Child client = StartSleeper(L"C:\\checks\\proc\\velora.exe");
  if (!CHECK(IsRunning(client))) return;
  CHECK(FindProcessByName(L"velora.exe") == client.pid);
  // Exact and case-sensitive: other letter case, a part of the name or a longer name do not match.
  for (const wchar_t* other :
       {L"VELORA.EXE", L"Velora.exe", L"velora", L"elora.exe", L"velora.exe ", L"velora.ex", L""}) {
    CHECK_THAT(FindProcessByName(other) == 0, std::string("no match: ") + Utf8(other));
  }
  Stop(client);
  CHECK(FindProcessByName(L"velora.exe") == 0);

  // Only a process in other letter case: not the client.
  Child upper = StartSleeper(L"C:\\checks\\upper\\VELORA.EXE");
  if (CHECK(IsRunning(upper))) {
    CHECK(FindProcessByName(L"VELORA.EXE") == upper.pid);
    CHECK(FindProcessByName(L"velora.exe") == 0);
  }
  Stop(upper);
}

void TestTerminateRunningClient() {
  check::Group("TerminateRunningClient");
  Reset();
  ClearLog();
  CHECK(!TerminateRunningClient(ScriptedAnswer));
  CHECK(g_shown.empty());

  // No: the client stays, the caller ends the program; no report from this style.
  Child client = StartSleeper(L"C:\\checks\\term\\velora.exe");
  if (!CHECK(IsRunning(client))) return;
  Reset();
  g_answers = {kAnswerSecond};
  CHECK(TerminateRunningClient(ScriptedAnswer));
  EXPECT_SHOWN(kClientRunningQuestion);
  CHECK(!g_shown.empty() && g_shown[0].style == kMessageYesNo);
  CHECK(IsRunning(client));
  CHECK(LogLinesContaining(L"cancelinstall").empty());

  // Yes: the process is ended with exit code 0; the function does not wait for it.
  Reset();
  g_answers = {kAnswerFirst};
  CHECK(!TerminateRunningClient(ScriptedAnswer));
  EXPECT_SHOWN(kClientRunningQuestion);
  CHECK(WaitEnded(client));
  CHECK(ExitCode(client) == 0);
  Stop(client);

  // Two clients: only the first found is asked about and ended.
  Child first = StartSleeper(L"C:\\checks\\term\\a\\velora.exe");
  Child second = StartSleeper(L"C:\\checks\\term\\b\\velora.exe");
  if (CHECK(IsRunning(first) && IsRunning(second))) {
    const DWORD found = FindProcessByName(kClientExeName);
    Reset();
    g_answers = {kAnswerFirst};
    CHECK(!TerminateRunningClient(ScriptedAnswer));
    CHECK(g_shown.size() == 1);
    Child& ended = found == first.pid ? first : second;
    Child& kept = found == first.pid ? second : first;
    CHECK(found == first.pid || found == second.pid);
    CHECK(WaitEnded(ended));
    CHECK(IsRunning(kept));
  }
  Stop(first);
  Stop(second);
}

void TestCloseRunningClientWindowsWithoutWindows() {
  check::Group("CloseRunningClientWindows (no windows)");
  Reset();
  ClearLog();
  CHECK(!CloseRunningClientWindows(ScriptedAnswer));
  CHECK(g_shown.empty());
  CHECK(LogLinesContaining(L"cancelinstall").empty());

  Child client = StartSleeper(L"C:\\checks\\close\\velora.exe");
  if (!CHECK(IsRunning(client))) return;
  // No: the cancel report is sent (its copy of the report program logs its argument line).
  Reset();
  ClearLog();
  g_answers = {kAnswerSecond};
  CHECK(CloseRunningClientWindows(ScriptedAnswer));
  EXPECT_SHOWN(kClientRunningQuestion);
  CHECK_THAT(WaitForLogLine(CancelReportPiece()), std::string("the cancel report ran: ") + Utf8(CancelReportPiece()));
  CHECK(IsRunning(client));

  // Yes with no marked window to ask: nothing is ended, nothing reported.
  Reset();
  ClearLog();
  g_answers = {kAnswerFirst};
  CHECK(!CloseRunningClientWindows(ScriptedAnswer));
  EXPECT_SHOWN(kClientRunningQuestion);
  CHECK(IsRunning(client));
  CHECK(LogLinesContaining(L"cancelinstall").empty());
  Stop(client);
}

// A look started ahead answers the next check only: with and without a client, and a change after the answer has
// been taken is seen by the check after it, which looks again.
void TestClientLookupAhead() {
  check::Group("StartClientLookup");
  Reset();
  ClearLog();
  StartClientLookup();
  CHECK(!CloseRunningClientWindows(ScriptedAnswer));
  CHECK(g_shown.empty());

  Child client = StartSleeper(L"C:\\checks\\ahead\\velora.exe");
  if (!CHECK(IsRunning(client))) return;
  // Not the answer of the look before the client started.
  Reset();
  g_answers = {kAnswerFirst};
  CHECK(!CloseRunningClientWindows(ScriptedAnswer));
  EXPECT_SHOWN(kClientRunningQuestion);

  // Found ahead: asked about; no keeps it and sends the cancel report.
  Reset();
  ClearLog();
  g_answers = {kAnswerSecond};
  StartClientLookup();
  StartClientLookup();  // a second look ahead replaces the first
  CHECK(CloseRunningClientWindows(ScriptedAnswer));
  EXPECT_SHOWN(kClientRunningQuestion);
  CHECK(WaitForLogLine(CancelReportPiece()));
  CHECK(IsRunning(client));

  // Once taken, the answer is gone: the client has ended, and the next check looks again.
  Stop(client);
  Reset();
  CHECK(!CloseRunningClientWindows(ScriptedAnswer));
  CHECK(g_shown.empty());
}

// ---- Marked windows -----------------------------------------------------------------------------------------------

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeWindow(HWND parent) {
  return CreateWindowExW(0, L"VeloraChecksTestWindow", L"", parent ? WS_CHILD : WS_POPUP, 0, 0, 10, 10, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

void Mark(HWND window, const wchar_t* mark, HWND value) { SetPropW(window, mark, reinterpret_cast<HANDLE>(value)); }

void TestMarkedWindows() {
  check::Group("FindMarkedWindow / FindMarkedChildWindow / FindMarkedClientWindow");
  WNDCLASSW wc = {};
  wc.lpfnWndProc = PlainWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VeloraChecksTestWindow";
  RegisterClassW(&wc);

  HWND main = MakeWindow(nullptr);
  HWND child = MakeWindow(main);
  HWND grandchild = MakeWindow(child);
  HWND stranger = MakeWindow(nullptr);
  if (!CHECK(main && child && grandchild && stranger)) return;

  // A property of the right name that holds another window's handle is not a mark.
  Mark(stranger, kMainWindowMark, main);
  CHECK(FindMarkedWindow(kMainWindowMark) == nullptr);
  Mark(main, kMainWindowMark, main);
  CHECK(FindMarkedWindow(kMainWindowMark) == main);

  Mark(child, kChildWindowMark, grandchild);
  CHECK(FindMarkedChildWindow(main, kChildWindowMark) == nullptr);
  CHECK(FindMarkedClientWindow(kMainWindowMark, kChildWindowMark) == nullptr);
  // Any depth below the main window.
  Mark(grandchild, kChildWindowMark, grandchild);
  CHECK(FindMarkedChildWindow(main, kChildWindowMark) == grandchild);
  CHECK(FindMarkedClientWindow(kMainWindowMark, kChildWindowMark) == grandchild);
  // Only below the given window, never the top-level windows instead.
  Mark(stranger, kChildWindowMark, stranger);
  CHECK(FindMarkedChildWindow(nullptr, kChildWindowMark) == nullptr);
  CHECK(FindMarkedChildWindow(stranger, kChildWindowMark) == nullptr);
  // Without a marked main window there is no client window, whatever its descendants carry.
  RemovePropW(main, kMainWindowMark);
  CHECK(FindMarkedClientWindow(kMainWindowMark, kChildWindowMark) == nullptr);

  for (HWND w : {stranger, main}) {
    RemovePropW(w, kMainWindowMark);
    RemovePropW(w, kChildWindowMark);
  }
  RemovePropW(child, kChildWindowMark);
  RemovePropW(grandchild, kChildWindowMark);
  DestroyWindow(stranger);
  DestroyWindow(main);
}

// The client stand-in's top-level window of process pid once the marks of its mode are set, or null.
HWND WaitForClient(DWORD pid, const wchar_t* marks) {
  const bool mainMark = std::wcscmp(marks, L"none") != 0;
  const bool childMark = std::wcscmp(marks, L"both") == 0 || std::wcscmp(marks, L"wrong") == 0;
  for (DWORD waited = 0; waited < kProcessWaitMs; waited += kPollMs) {
    for (HWND w = FindWindowW(L"VeloraClientStandin", nullptr); w != nullptr;
         w = FindWindowExW(nullptr, w, L"VeloraClientStandin", nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      HWND child = GetWindow(w, GW_CHILD);
      if (owner != pid || child == nullptr) continue;
      if (mainMark && GetPropW(w, kMainWindowMark) == nullptr) continue;
      if (childMark && GetPropW(child, kChildWindowMark) == nullptr) continue;
      return w;
    }
    Sleep(kPollMs);
  }
  return nullptr;
}

// Every WM_CLOSE the client recorded, up to a marker posted after the requests under test: posted messages arrive
// in order, so once the marker is logged every earlier request has been.
std::vector<std::wstring> ClientClosesBefore(HWND clientMain) {
  PostMessageW(clientMain, WM_CLOSE, 99, 0);
  std::vector<std::wstring> closes;
  if (!WaitForLogLine(L"WM_CLOSE 99 0")) return {L"(the marker never arrived)"};
  for (const std::wstring& line : LogLinesContaining(L"\tWM_CLOSE ")) {
    if (line.find(L"WM_CLOSE 99 0") != std::wstring::npos) break;
    const std::size_t from = line.find(L"WM_CLOSE ");
    closes.push_back(line.substr(from, line.find(L'\t', from) - from));
  }
  return closes;
}

std::string Join(const std::vector<std::wstring>& lines) {
  std::string out;
  for (const std::wstring& line : lines) out += "[" + Utf8(line) + "] ";
  return out;
}

struct ClientCase {
  const wchar_t* marks;
  std::vector<std::wstring> closes;  // WM_CLOSE requests the client receives from the yes answer
};

void TestCloseRunningClientWindowsWithClient() {
  check::Group("CloseRunningClientWindows (client stand-in)");
  const std::vector<ClientCase> cases = {
      {L"both", {L"WM_CLOSE 1 0 main", L"WM_CLOSE 1 0 child"}},
      {L"main", {L"WM_CLOSE 1 0 main"}},
      {L"wrong", {}},
      {L"none", {}},
  };
  for (const ClientCase& c : cases) {
    ClearLog();
    // The client records the requests but stays, so that it is seen not to be ended.
    Child client = Start(g_options.client, {{L"VELORA_CLIENT_MARKS", c.marks}, {L"VELORA_CLIENT_IGNORE_CLOSE", L"1"}});
    HWND clientMain = WaitForClient(client.pid, c.marks);
    if (!CHECK_THAT(clientMain != nullptr, std::string("client window: ") + Utf8(c.marks))) {
      Stop(client);
      continue;
    }
    Reset();
    g_answers = {kAnswerFirst};
    CHECK(!CloseRunningClientWindows(ScriptedAnswer));
    EXPECT_SHOWN(kClientRunningQuestion);
    const std::vector<std::wstring> closes = ClientClosesBefore(clientMain);
    CHECK_THAT(closes == c.closes, std::string("close requests: ") + Utf8(c.marks) + std::string(": ") + Join(closes));
    CHECK(IsRunning(client));
    CHECK(LogLinesContaining(L"cancelinstall").empty());
    Stop(client);
  }

  // A client that honours the request ends by itself.
  ClearLog();
  Child client = Start(g_options.client);
  if (CHECK(WaitForClient(client.pid, L"both") != nullptr)) {
    Reset();
    g_answers = {kAnswerFirst};
    CHECK(!CloseRunningClientWindows(ScriptedAnswer));
    CHECK(WaitEnded(client));
    CHECK(ExitCode(client) == 0);
    CHECK(WaitForLogLine(L"WM_CLOSE 1 0 main"));
  }
  Stop(client);

  // No: nothing is posted, the cancel report is sent.
  ClearLog();
  client = Start(g_options.client, {{L"VELORA_CLIENT_IGNORE_CLOSE", L"1"}});
  HWND clientMain = WaitForClient(client.pid, L"both");
  if (CHECK(clientMain != nullptr)) {
    Reset();
    g_answers = {kAnswerSecond};
    CHECK(CloseRunningClientWindows(ScriptedAnswer));
    CHECK(WaitForLogLine(CancelReportPiece()));
    const std::vector<std::wstring> closes = ClientClosesBefore(clientMain);
    CHECK_THAT(closes.empty(), std::string("no close requests: ") + Join(closes));
    CHECK(IsRunning(client));
  }
  Stop(client);
}

}  // namespace wine_checks
