// Finding a running Velora client and getting it out of the way before its files are replaced.
#pragma once

#include <windows.h>

#include "checks/ask_user.h"
#include "setup/edition.h"

constexpr wchar_t kClientExeName[] = VELORA_WIDE(kEditionClientExe);
// The client marks its windows with properties of these names, each holding the window's own handle.
constexpr wchar_t kMainWindowMark[] = L"{625922BE-A44B-40a8-B944-805C674807A5}";
constexpr wchar_t kChildWindowMark[] = L"{FEB89833-9EB9-4240-9647-A0FA64524977}";

// Process id of the first running process whose executable file name equals name exactly (case-sensitive),
// or 0 when there is none.
DWORD FindProcessByName(const wchar_t* name);

// The custom page's style: when the client runs, asks the user through ask and, on yes, terminates the process without
// waiting for it. True when the client runs and the user refused; false when it was not running or was ended.
bool TerminateRunningClient(const AskUser& ask);

// The welcome page's style: when the client runs, asks the user; on yes, posts WM_CLOSE (wParam 1, lParam 0) to
// the marked main window and to its marked descendant and does not wait; on anything else, sends the cancel
// report. Same result convention as TerminateRunningClient.
bool CloseRunningClientWindows(const AskUser& ask);

// Looks for the client (FindProcessByName) on a thread of its own while the welcome page is being made: the next
// CloseRunningClientWindows takes that answer, waiting for it if need be, instead of looking itself; the calls after
// it look again. Without a thread the next call looks itself, as without this.
void StartClientLookup();

// True when a client program runs.
bool ClientRunning();

// Gets every running client out of the way without asking, as silent mode and the uninstaller do: the close request
// (WM_CLOSE, wParam 1) to its marked windows, up to 3000 ms for it to end, then its forced end; a few copies one
// after the other. True when no client runs afterwards.
bool CloseRunningClient();

// First top-level window carrying mark with its own handle as the value, or null.
HWND FindMarkedWindow(const wchar_t* mark);

// First window below parent (any depth) carrying mark with its own handle as the value, or null.
HWND FindMarkedChildWindow(HWND parent, const wchar_t* mark);

// The first window marked with childMark below the first top-level window marked with mainMark, or null.
HWND FindMarkedClientWindow(const wchar_t* mainMark, const wchar_t* childMark);
