// Shared by the checks' Wine tests: the scripted answers the checks ask through, the state every test resets, the
// processes, stand-in log, registry and windows the tests set up. Header-only: one test program.
#pragma once

#include <windows.h>

#include <shlwapi.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "checks/ask_user.h"
#include "engine/file_ops.h"
#include "engine/install_plan.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "setup/setup_config.h"
#include "tests/wine_common/check.h"

// The program's conversions, for the standard strings the checks build their expectations with.
inline std::wstring Widen936(const std::string& text) {
  const kit::WideText wide = Widen936(kit::Text(text.data(), text.size()));
  return std::wstring(wide.data(), wide.size());
}
inline std::string Narrow936(const std::wstring& text) {
  const kit::Text narrow = Narrow936(kit::WideText(text.data(), text.size()));
  return std::string(narrow.data(), narrow.size());
}

namespace wine_checks {

// ---- The message box, scripted ------------------------------------------------------------------------------------

struct ShownMessage {
  std::wstring text;
  int style;
};

inline std::vector<ShownMessage> g_shown;
inline std::deque<int> g_answers;  // answers to yes/no questions, in order
inline int g_unscriptedQuestions = 0;

// Records what would be shown and answers from the script, as the checks' way of asking.
inline int ScriptedAnswer(const wchar_t* text, int style) {
  g_shown.push_back({text != nullptr ? text : L"(null)", style});
  if (style != kMessageYesNo) return kAnswerFirst;
  if (g_answers.empty()) {
    ++g_unscriptedQuestions;
    return kAnswerSecond;
  }
  const int answer = g_answers.front();
  g_answers.pop_front();
  return answer;
}

// ---- Expectations -------------------------------------------------------------------------------------------------

inline std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

// Narrow code page 936 text, shown as UTF-8 with its bytes in hex for exactness.
inline std::string Show936(const char* text) {
  std::string out = "\"" + Utf8(Widen936(std::string(text))) + "\" [";
  for (const char* p = text; *p != '\0'; ++p) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(*p));
    out += hex;
  }
  return out + "]";
}

#define EXPECT_STR936(actual, expected)                                                               \
  ::check::That(std::strcmp((actual), (expected)) == 0, #actual " == " #expected, __FILE__, __LINE__, \
                "got " + Show936(actual) + ", expected " + Show936(expected))
#define EXPECT_WSTR(actual, expected)                                                                         \
  ::check::That(std::wstring(actual) == std::wstring(expected), #actual " == " #expected, __FILE__, __LINE__, \
                "got \"" + Utf8(actual) + "\", expected \"" + Utf8(expected) + "\"")

// ---- Shared state -------------------------------------------------------------------------------------------------

constexpr char kSentinelDir[] = "C:\\Sentinel\\velora_ds";
constexpr DWORD kProcessWaitMs = 20000;  // bounded waits for processes and windows to reach a state
constexpr DWORD kPollMs = 20;

struct Options {
  std::wstring standin;
  std::wstring client;
  std::wstring driveExact;
  std::wstring driveBelow;
  std::wstring drive30;
};
inline Options g_options;

inline void SetInstallDir(const char* text) {
  std::memset(g_Setup.InstallDir, 0, sizeof g_Setup.InstallDir);
  std::strncpy(g_Setup.InstallDir, text, sizeof g_Setup.InstallDir - 1);
}

inline void ResetScript() {
  g_shown.clear();
  g_answers.clear();
  g_unscriptedQuestions = 0;
}

inline void Reset() {
  ResetScript();
  SetInstallDir(kSentinelDir);
}

inline std::vector<std::wstring> ShownTexts() {
  std::vector<std::wstring> texts;
  for (const ShownMessage& m : g_shown) texts.push_back(m.text);
  return texts;
}

inline std::string JoinShown() {
  std::string out;
  for (const ShownMessage& m : g_shown) out += "[" + Utf8(m.text) + " style " + std::to_string(m.style) + "] ";
  return out.empty() ? "(nothing shown)" : out;
}

#define EXPECT_SHOWN(...)                                                                                        \
  ::check::That(ShownTexts() == std::vector<std::wstring>{__VA_ARGS__}, "shown == {" #__VA_ARGS__ "}", __FILE__, \
                __LINE__, JoinShown())

inline bool IsFolder(const wchar_t* path) { return PathIsDirectoryW(path) != FALSE; }

inline bool Exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

inline std::wstring Repeat(const wchar_t* piece, int times) {
  std::wstring out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

inline std::string Repeat936(const char* piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// ---- Processes ----------------------------------------------------------------------------------------------------

struct Child {
  UniqueHandle process;
  DWORD pid = 0;
};

inline bool CopyProgram(const std::wstring& from, const std::wstring& to) {
  CreateFolderPath(to.c_str());
  return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

// Starts a program with extra environment variables set for it alone.
inline Child Start(const std::wstring& program,
                   const std::vector<std::pair<const wchar_t*, const wchar_t*>>& env = {}) {
  for (const auto& [name, value] : env) SetEnvironmentVariableW(name, value);
  std::wstring commandLine = L"\"" + program + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  const BOOL started =
      CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  for (const auto& entry : env) SetEnvironmentVariableW(entry.first, nullptr);
  Child child;
  if (started) {
    UniqueHandle thread(pi.hThread);  // only the process is waited for
    child.process.reset(pi.hProcess);
    child.pid = pi.dwProcessId;
  } else {
    std::printf("could not start %s: error %lu\n", Utf8(program).c_str(), GetLastError());
  }
  return child;
}

// A client process without windows: the generic stand-in under the client's name, sleeping until ended.
inline Child StartSleeper(const std::wstring& path) {
  if (!CopyProgram(g_options.standin, path)) return Child();
  return Start(path, {{L"VELORA_STANDIN_SLEEP_MS", L"600000"}});
}

inline bool IsRunning(const Child& child) {
  return child.process && WaitForSingleObject(child.process.get(), 0) == WAIT_TIMEOUT;
}

inline bool WaitEnded(const Child& child) {
  return child.process && WaitForSingleObject(child.process.get(), kProcessWaitMs) == WAIT_OBJECT_0;
}

// Ends a process this test started (cleanup only).
inline void Stop(Child& child) {
  if (!child.process) return;
  if (IsRunning(child)) TerminateProcess(child.process.get(), 0);
  WaitForSingleObject(child.process.get(), kProcessWaitMs);
  child.process.reset();
}

inline DWORD ExitCode(const Child& child) {
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(child.process.get(), &code);
  return code;
}

// ---- Stand-in log -------------------------------------------------------------------------------------------------

inline std::wstring LogPath() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableW(L"VELORA_STANDIN_LOG", path, MAX_PATH);
  return (n > 0 && n < MAX_PATH) ? std::wstring(path) : std::wstring();
}

inline std::string ReadLog() {
  std::string bytes;
  const std::wstring path = LogPath();
  if (path.empty()) return bytes;
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  return bytes;
}

// Where the lines of the current case begin. The log is never deleted: a stand-in that still holds it open would
// keep the old name alive, and its lines would seem to belong to the next case.
inline std::size_t g_logMark = 0;

inline void ClearLog() { g_logMark = ReadLog().size(); }

// The lines logged since the last ClearLog.
inline std::vector<std::wstring> LogLines() {
  std::vector<std::wstring> lines;
  const std::string all = ReadLog();
  const std::string bytes = all.size() > g_logMark ? all.substr(g_logMark) : std::string();
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = bytes.substr(start, end - start);
    const int n = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
    std::wstring wide(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &wide[0], n);
    lines.push_back(wide);
  }
  return lines;
}

inline std::vector<std::wstring> LogLinesContaining(const std::wstring& piece) {
  std::vector<std::wstring> found;
  for (const std::wstring& line : LogLines()) {
    if (line.find(piece) != std::wstring::npos) found.push_back(line);
  }
  return found;
}

// Polls the log until a line holds piece, for at most the bounded wait.
inline bool WaitForLogLine(const std::wstring& piece) {
  for (DWORD waited = 0; waited < kProcessWaitMs; waited += kPollMs) {
    if (!LogLinesContaining(piece).empty()) return true;
    Sleep(kPollMs);
  }
  return false;
}

inline std::wstring CancelReportPiece() { return L" " + Widen936(std::string(g_Setup.CancelReportArgs)) + L"\t"; }

// ---- Registry -----------------------------------------------------------------------------------------------------

inline std::wstring UninstallKeyName() { return Widen936(std::string(kUninstallKeyPrefix) + g_Setup.DisplayName); }

inline void DeleteUninstallKey(REGSAM view) {
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyName().c_str(), view, 0);
}

inline bool SetInstallLocation(DWORD type, const void* data, DWORD size, REGSAM view = KEY_WOW64_32KEY) {
  UniqueKey key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyName().c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                      key.put(), nullptr) != ERROR_SUCCESS) {
    return false;
  }
  return RegSetValueExW(key.get(), L"InstallLocation", 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

inline bool SetInstallLocationText(DWORD type, const std::wstring& text, bool withTerminator) {
  const DWORD size = static_cast<DWORD>((text.size() + (withTerminator ? 1 : 0)) * sizeof(wchar_t));
  return SetInstallLocation(type, text.c_str(), size);
}

// ---- Windows ------------------------------------------------------------------------------------------------------

// A hidden top-level window of a system class, or null (with the error in error) when there is no display.
inline HWND CreateTopLevel(const wchar_t* className, const wchar_t* text, DWORD style, DWORD& error) {
  HWND window = CreateWindowExW(0, className, text, WS_POPUP | style, 0, 0, 300, 30, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr && error == 0) error = GetLastError();
  return window;
}

inline void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

inline std::wstring WindowText(HWND window) {
  wchar_t text[2 * kPathBytes] = {};
  GetWindowTextW(window, text, static_cast<int>(std::size(text)));
  return text;
}

}  // namespace wine_checks
