// The running-client and install-path checks against a real Wine prefix: processes found by name and ended, the
// earlier installation's location read from the registry, folders created, free space measured, the check
// sequences driven through a real EDIT control, and the folder dialog. Run by tests/wine_checks/run.sh.
//
// checks_wine_test --standin WINPATH --client WINPATH [--drive-exact D:] [--drive-below E:] [--drive-30 F:]
//   --standin      the generic stand-in; copied under the client's name, it is a client process without windows
//   --client       the client stand-in, with marked windows (needs a display)
//   --drive-*      drives with exactly 22 MiB, 21.996 MiB and 30 MiB free, when the runner could make them
//
// Prints one line per failed expectation and ends with "N passed, M failed"; the exit code is 1 on any failure.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "checks/ask_user.h"
#include "checks/install_path.h"
#include "checks/path_rules.h"
#include "checks/running_client.h"
#include "engine/file_ops.h"
#include "engine/install_plan.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "setup/setup_config.h"

// ---- The message box, scripted ------------------------------------------------------------------------------------

namespace {

struct ShownMessage {
  std::wstring text;
  int style;
};

std::vector<ShownMessage> g_shown;
std::deque<int> g_answers;  // answers to yes/no questions, in order
int g_unscriptedQuestions = 0;

}  // namespace

// Records what would be shown and answers from the script, as the checks' way of asking.
int ScriptedAnswer(const wchar_t* text, int style) {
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

namespace {

// ---- Expectations -------------------------------------------------------------------------------------------------

int g_passed = 0;
int g_failed = 0;
const char* g_group = "";

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

// Narrow code page 936 text, shown as UTF-8 with its bytes in hex for exactness.
std::string Show936(const char* text) {
  std::string out = "\"" + Utf8(Widen936(std::string(text))) + "\" [";
  for (const char* p = text; *p != '\0'; ++p) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(*p));
    out += hex;
  }
  return out + "]";
}

bool Expect(bool ok, const char* what, int line, const std::string& detail = std::string()) {
  if (ok) {
    ++g_passed;
  } else {
    ++g_failed;
    std::printf("FAIL [%s] line %d: %s%s%s\n", g_group, line, what, detail.empty() ? "" : " -- ", detail.c_str());
    std::fflush(stdout);
  }
  return ok;
}

#define EXPECT(cond) Expect((cond), #cond, __LINE__)
#define EXPECT_STR936(actual, expected)                                              \
  Expect(std::strcmp((actual), (expected)) == 0, #actual " == " #expected, __LINE__, \
         "got " + Show936(actual) + ", expected " + Show936(expected))
#define EXPECT_WSTR(actual, expected)                                                        \
  Expect(std::wstring(actual) == std::wstring(expected), #actual " == " #expected, __LINE__, \
         "got \"" + Utf8(actual) + "\", expected \"" + Utf8(expected) + "\"")

void Skip(const char* why) {
  std::printf("SKIP [%s]: %s\n", g_group, why);
  std::fflush(stdout);
}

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
Options g_options;

void SetInstallDir(const char* text) {
  std::memset(g_Setup.InstallDir, 0, sizeof g_Setup.InstallDir);
  std::strncpy(g_Setup.InstallDir, text, sizeof g_Setup.InstallDir - 1);
}

void ResetScript() {
  g_shown.clear();
  g_answers.clear();
  g_unscriptedQuestions = 0;
}

void Reset() {
  ResetScript();
  SetInstallDir(kSentinelDir);
}

std::vector<std::wstring> ShownTexts() {
  std::vector<std::wstring> texts;
  for (const ShownMessage& m : g_shown) texts.push_back(m.text);
  return texts;
}

std::string JoinShown() {
  std::string out;
  for (const ShownMessage& m : g_shown) out += "[" + Utf8(m.text) + " style " + std::to_string(m.style) + "] ";
  return out.empty() ? "(nothing shown)" : out;
}

#define EXPECT_SHOWN(...) \
  Expect(ShownTexts() == std::vector<std::wstring>{__VA_ARGS__}, "shown == {" #__VA_ARGS__ "}", __LINE__, JoinShown())

bool IsFolder(const wchar_t* path) { return PathIsDirectoryW(path) != FALSE; }

bool Exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

std::wstring Repeat(const wchar_t* piece, int times) {
  std::wstring out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

std::string Repeat936(const char* piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// ---- Processes ----------------------------------------------------------------------------------------------------

struct Child {
  UniqueHandle process;
  DWORD pid = 0;
};

bool CopyProgram(const std::wstring& from, const std::wstring& to) {
  CreateFolderPath(to.c_str());
  return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

// Starts a program with extra environment variables set for it alone.
Child Start(const std::wstring& program, const std::vector<std::pair<const wchar_t*, const wchar_t*>>& env = {}) {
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
Child StartSleeper(const std::wstring& path) {
  if (!CopyProgram(g_options.standin, path)) return Child();
  return Start(path, {{L"VELORA_STANDIN_SLEEP_MS", L"600000"}});
}

bool IsRunning(const Child& child) {
  return child.process && WaitForSingleObject(child.process.get(), 0) == WAIT_TIMEOUT;
}

bool WaitEnded(const Child& child) {
  return child.process && WaitForSingleObject(child.process.get(), kProcessWaitMs) == WAIT_OBJECT_0;
}

// Ends a process this test started (cleanup only).
void Stop(Child& child) {
  if (!child.process) return;
  if (IsRunning(child)) TerminateProcess(child.process.get(), 0);
  WaitForSingleObject(child.process.get(), kProcessWaitMs);
  child.process.reset();
}

DWORD ExitCode(const Child& child) {
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(child.process.get(), &code);
  return code;
}

// ---- Stand-in log -------------------------------------------------------------------------------------------------

std::wstring LogPath() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableW(L"VELORA_STANDIN_LOG", path, MAX_PATH);
  return (n > 0 && n < MAX_PATH) ? std::wstring(path) : std::wstring();
}

std::string ReadLog() {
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
std::size_t g_logMark = 0;

void ClearLog() { g_logMark = ReadLog().size(); }

// The lines logged since the last ClearLog.
std::vector<std::wstring> LogLines() {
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

std::vector<std::wstring> LogLinesContaining(const std::wstring& piece) {
  std::vector<std::wstring> found;
  for (const std::wstring& line : LogLines()) {
    if (line.find(piece) != std::wstring::npos) found.push_back(line);
  }
  return found;
}

// Polls the log until a line holds piece, for at most the bounded wait.
bool WaitForLogLine(const std::wstring& piece) {
  for (DWORD waited = 0; waited < kProcessWaitMs; waited += kPollMs) {
    if (!LogLinesContaining(piece).empty()) return true;
    Sleep(kPollMs);
  }
  return false;
}

std::wstring CancelReportPiece() { return L" " + Widen936(std::string(g_Setup.CancelReportArgs)) + L"\t"; }

// ---- Registry -----------------------------------------------------------------------------------------------------

std::wstring UninstallKeyName() { return Widen936(std::string(kUninstallKeyPrefix) + g_Setup.DisplayName); }

void DeleteUninstallKey(REGSAM view) { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyName().c_str(), view, 0); }

bool SetInstallLocation(DWORD type, const void* data, DWORD size, REGSAM view = KEY_WOW64_32KEY) {
  UniqueKey key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyName().c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                      key.put(), nullptr) != ERROR_SUCCESS) {
    return false;
  }
  return RegSetValueExW(key.get(), L"InstallLocation", 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

bool SetInstallLocationText(DWORD type, const std::wstring& text, bool withTerminator) {
  const DWORD size = static_cast<DWORD>((text.size() + (withTerminator ? 1 : 0)) * sizeof(wchar_t));
  return SetInstallLocation(type, text.c_str(), size);
}

// ---- Windows ------------------------------------------------------------------------------------------------------

// A hidden top-level window of a system class, or null (with the error in error) when there is no display.
HWND CreateTopLevel(const wchar_t* className, const wchar_t* text, DWORD style, DWORD& error) {
  HWND window = CreateWindowExW(0, className, text, WS_POPUP | style, 0, 0, 300, 30, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr && error == 0) error = GetLastError();
  return window;
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::wstring WindowText(HWND window) {
  wchar_t text[2 * kPathBytes] = {};
  GetWindowTextW(window, text, static_cast<int>(std::size(text)));
  return text;
}

// ---- Tests ------------------------------------------------------------------------------------------------------

void TestFindProcessByName() {
  g_group = "FindProcessByName";
  Child client = StartSleeper(L"C:\\checks\\proc\\velora.exe");
  if (!EXPECT(IsRunning(client))) return;
  EXPECT(FindProcessByName(L"velora.exe") == client.pid);
  // Exact and case-sensitive: other letter case, a part of the name or a longer name do not match.
  for (const wchar_t* other :
       {L"VELORA.EXE", L"Velora.exe", L"velora", L"elora.exe", L"velora.exe ", L"velora.ex", L""}) {
    Expect(FindProcessByName(other) == 0, "no match", __LINE__, Utf8(other));
  }
  Stop(client);
  EXPECT(FindProcessByName(L"velora.exe") == 0);

  // Only a process in other letter case: not the client.
  Child upper = StartSleeper(L"C:\\checks\\upper\\VELORA.EXE");
  if (EXPECT(IsRunning(upper))) {
    EXPECT(FindProcessByName(L"VELORA.EXE") == upper.pid);
    EXPECT(FindProcessByName(L"velora.exe") == 0);
  }
  Stop(upper);
}

void TestTerminateRunningClient() {
  g_group = "TerminateRunningClient";
  Reset();
  ClearLog();
  EXPECT(!TerminateRunningClient(ScriptedAnswer));
  EXPECT(g_shown.empty());

  // No: the client stays, the caller ends the program; no report from this style.
  Child client = StartSleeper(L"C:\\checks\\term\\velora.exe");
  if (!EXPECT(IsRunning(client))) return;
  Reset();
  g_answers = {kAnswerSecond};
  EXPECT(TerminateRunningClient(ScriptedAnswer));
  EXPECT_SHOWN(kClientRunningQuestion);
  EXPECT(!g_shown.empty() && g_shown[0].style == kMessageYesNo);
  EXPECT(IsRunning(client));
  EXPECT(LogLinesContaining(L"cancelinstall").empty());

  // Yes: the process is ended with exit code 0; the function does not wait for it.
  Reset();
  g_answers = {kAnswerFirst};
  EXPECT(!TerminateRunningClient(ScriptedAnswer));
  EXPECT_SHOWN(kClientRunningQuestion);
  EXPECT(WaitEnded(client));
  EXPECT(ExitCode(client) == 0);
  Stop(client);

  // Two clients: only the first found is asked about and ended.
  Child first = StartSleeper(L"C:\\checks\\term\\a\\velora.exe");
  Child second = StartSleeper(L"C:\\checks\\term\\b\\velora.exe");
  if (EXPECT(IsRunning(first) && IsRunning(second))) {
    const DWORD found = FindProcessByName(kClientExeName);
    Reset();
    g_answers = {kAnswerFirst};
    EXPECT(!TerminateRunningClient(ScriptedAnswer));
    EXPECT(g_shown.size() == 1);
    Child& ended = found == first.pid ? first : second;
    Child& kept = found == first.pid ? second : first;
    EXPECT(found == first.pid || found == second.pid);
    EXPECT(WaitEnded(ended));
    EXPECT(IsRunning(kept));
  }
  Stop(first);
  Stop(second);
}

void TestCloseRunningClientWindowsWithoutWindows() {
  g_group = "CloseRunningClientWindows (no windows)";
  Reset();
  ClearLog();
  EXPECT(!CloseRunningClientWindows(ScriptedAnswer));
  EXPECT(g_shown.empty());
  EXPECT(LogLinesContaining(L"cancelinstall").empty());

  Child client = StartSleeper(L"C:\\checks\\close\\velora.exe");
  if (!EXPECT(IsRunning(client))) return;
  // No: the cancel report is sent (its copy of the report program logs its argument line).
  Reset();
  ClearLog();
  g_answers = {kAnswerSecond};
  EXPECT(CloseRunningClientWindows(ScriptedAnswer));
  EXPECT_SHOWN(kClientRunningQuestion);
  Expect(WaitForLogLine(CancelReportPiece()), "the cancel report ran", __LINE__, Utf8(CancelReportPiece()));
  EXPECT(IsRunning(client));

  // Yes with no marked window to ask: nothing is ended, nothing reported.
  Reset();
  ClearLog();
  g_answers = {kAnswerFirst};
  EXPECT(!CloseRunningClientWindows(ScriptedAnswer));
  EXPECT_SHOWN(kClientRunningQuestion);
  EXPECT(IsRunning(client));
  EXPECT(LogLinesContaining(L"cancelinstall").empty());
  Stop(client);
}

void TestQuickInstall() {
  g_group = "CheckQuickInstall";
  // The user keeps the client: the program ends with 0 after the cancel report; nothing else is looked at.
  Child client = StartSleeper(L"C:\\checks\\quickclient\\velora.exe");
  if (EXPECT(IsRunning(client))) {
    Reset();
    ClearLog();
    SetInstallDir("C:\\checks\\quick0\\velora_ds\\");
    g_answers = {kAnswerSecond};
    const CheckResult result = CheckQuickInstall(false, ScriptedAnswer);
    EXPECT(result.outcome == CheckOutcome::EndProgram && result.exitCode == 0);
    EXPECT_SHOWN(kClientRunningQuestion);
    EXPECT(WaitForLogLine(CancelReportPiece()));
    EXPECT(!Exists(L"C:\\checks\\quick0"));
  }
  Stop(client);

  Reset();
  SetInstallDir("C:\\checks\\quick1\\velora_ds\\");
  EXPECT(CheckQuickInstall(false, ScriptedAnswer).outcome == CheckOutcome::Stay);
  EXPECT_SHOWN(kConsentMissingMessage);
  EXPECT(g_shown.size() == 1 && g_shown[0].style == kMessageOk);
  EXPECT(!Exists(L"C:\\checks\\quick1"));

  // Folders up to the last separator are made; C: has room.
  Reset();
  SetInstallDir("C:\\checks\\quick2\\sub\\velora_ds");
  EXPECT(CheckQuickInstall(true, ScriptedAnswer).outcome == CheckOutcome::Passed);
  EXPECT(g_shown.empty());
  EXPECT(IsFolder(L"C:\\checks\\quick2\\sub"));
  EXPECT(!Exists(L"C:\\checks\\quick2\\sub\\velora_ds"));
  EXPECT_STR936(g_Setup.InstallDir, "C:\\checks\\quick2\\sub\\velora_ds");

  // A drive that does not exist: the folders cannot be made.
  Reset();
  SetInstallDir("Q:\\checks\\velora_ds");
  EXPECT(CheckQuickInstall(true, ScriptedAnswer).outcome == CheckOutcome::Stay);
  EXPECT_SHOWN(kDefaultPathMissingMessage);

  // A folder that is not fully qualified would be created relative to the current directory: refused the same way.
  for (const char* relative : {"", "C:velora_ds", "velora_ds"}) {
    Reset();
    SetInstallDir(relative);
    EXPECT(CheckQuickInstall(true, ScriptedAnswer).outcome == CheckOutcome::Stay);
    EXPECT_SHOWN(kDefaultPathMissingMessage);
  }

  // The figure of the message is 20, the threshold 22.
  if (!g_options.driveExact.empty() && !g_options.driveBelow.empty()) {
    Reset();
    SetInstallDir((Narrow936(g_options.driveExact) + "\\velora_ds").c_str());
    EXPECT(CheckQuickInstall(true, ScriptedAnswer).outcome == CheckOutcome::Passed);
    EXPECT(g_shown.empty());
    Reset();
    SetInstallDir((Narrow936(g_options.driveBelow) + "\\velora_ds").c_str());
    EXPECT(CheckQuickInstall(true, ScriptedAnswer).outcome == CheckOutcome::Stay);
    EXPECT_SHOWN(kSpace20MMessage);
  } else {
    Skip("no small drives: the 22 MiB threshold is not tried on a real volume");
  }
}

struct LocationCase {
  const char* what;
  DWORD type;
  std::wstring text;  // stored as UTF-16
  bool withTerminator;
  bool replaced;         // expected result
  std::string expected;  // InstallDir afterwards (code page 936)
};

void TestLoadPreviousInstallDir() {
  g_group = "LoadPreviousInstallDir";
  DeleteUninstallKey(KEY_WOW64_32KEY);
  DeleteUninstallKey(KEY_WOW64_64KEY);
  Reset();
  EXPECT(!LoadPreviousInstallDir());
  EXPECT_STR936(g_Setup.InstallDir, kSentinelDir);

  // A key without the value.
  const DWORD unused = 0;
  UniqueKey key;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyName().c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                  nullptr, key.put(), nullptr);
  RegSetValueExW(key.get(), L"Other", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&unused), sizeof unused);
  key.reset();
  Reset();
  EXPECT(!LoadPreviousInstallDir());
  EXPECT_STR936(g_Setup.InstallDir, kSentinelDir);

  const std::string ascii200(200, 'a');
  const std::string ascii259 = "D:\\" + std::string(256, 'b');
  const std::wstring cjk = L"游";  // two bytes in code page 936
  const std::string cjk936 = Narrow936(cjk);
  const std::vector<LocationCase> cases = {
      {"REG_SZ", REG_SZ, L"D:\\Games\\velora_ds", true, true, "D:\\Games\\velora_ds"},
      {"REG_SZ, Chinese", REG_SZ, L"D:\\游戏\\禱", true, true, "D:\\" + Narrow936(std::wstring(L"游戏\\禱"))},
      {"REG_EXPAND_SZ, taken as text", REG_EXPAND_SZ, L"%ProgramFiles%\\velora_ds", true, true,
       "%ProgramFiles%\\velora_ds"},
      {"REG_SZ without terminator", REG_SZ, L"E:\\NoTerminator", false, true, "E:\\NoTerminator"},
      {"200 characters, whole", REG_SZ, std::wstring(200, L'a'), true, true, ascii200},
      {"259 bytes", REG_SZ, Widen936(ascii259), true, true, ascii259},
      {"129 Chinese characters and one more byte: 259 bytes", REG_SZ, Repeat(L"游", 129) + L"x", true, true,
       Repeat936(cjk936.c_str(), 129) + "x"},
      // An empty value names no earlier location; a character the code page lacks would name another folder.
      {"empty", REG_SZ, L"", true, false, kSentinelDir},
      {"a character outside code page 936", REG_SZ, L"D:\\\u0E01", true, false, kSentinelDir},
      // What does not fit leaves InstallDir alone.
      {"260 characters without terminator: fits the wide buffer, not InstallDir", REG_SZ, std::wstring(260, L'c'),
       false, false, kSentinelDir},
      {"150 Chinese characters: 300 bytes", REG_SZ, Repeat(L"游", 150), true, false, kSentinelDir},
      {"300 characters", REG_SZ, std::wstring(300, L'd'), true, false, kSentinelDir},
      {"REG_BINARY holding text", REG_BINARY, L"D:\\Binary", true, false, kSentinelDir},
      {"REG_MULTI_SZ", REG_MULTI_SZ, std::wstring(L"D:\\Multi\0", 9), true, false, kSentinelDir},
  };
  for (const LocationCase& c : cases) {
    Reset();
    if (!Expect(SetInstallLocationText(c.type, c.text, c.withTerminator), "value stored", __LINE__, c.what)) continue;
    Expect(LoadPreviousInstallDir() == c.replaced, "result", __LINE__, c.what);
    Expect(std::strcmp(g_Setup.InstallDir, c.expected.c_str()) == 0, "InstallDir", __LINE__,
           std::string(c.what) + ": got " + Show936(g_Setup.InstallDir) + ", expected " + Show936(c.expected.c_str()));
  }

  const DWORD number = 0x003A0043;  // "C:" if it were read as text
  Reset();
  EXPECT(SetInstallLocation(REG_DWORD, &number, sizeof number));
  EXPECT(!LoadPreviousInstallDir());
  EXPECT_STR936(g_Setup.InstallDir, kSentinelDir);

  // The bytes after the value are cleared: a shorter location leaves nothing of the longer one behind.
  SetInstallDir(std::string(250, 'z').c_str());
  EXPECT(SetInstallLocationText(REG_SZ, L"F:\\v", true));
  EXPECT(LoadPreviousInstallDir());
  bool cleared = true;
  for (std::size_t i = 4; i < kPathBytes; ++i) cleared = cleared && g_Setup.InstallDir[i] == '\0';
  EXPECT(cleared);

  // Only the 32-bit view counts.
  DeleteUninstallKey(KEY_WOW64_32KEY);
  const std::wstring only64 = L"G:\\Only64";
  EXPECT(SetInstallLocation(REG_SZ, only64.c_str(), static_cast<DWORD>((only64.size() + 1) * 2), KEY_WOW64_64KEY));
  Reset();
  EXPECT(!LoadPreviousInstallDir());
  EXPECT_STR936(g_Setup.InstallDir, kSentinelDir);
  DeleteUninstallKey(KEY_WOW64_64KEY);
  DeleteUninstallKey(KEY_WOW64_32KEY);
}

void TestFreeSpace() {
  g_group = "FreeSpaceMiB";
  ULARGE_INTEGER before = {}, after = {};
  const BOOL gotBefore = GetDiskFreeSpaceExW(L"C:\\", nullptr, nullptr, &before);
  const float measured = FreeSpaceMiB(L"C:\\some\\folder\\that\\need\\not\\exist");
  const BOOL gotAfter = GetDiskFreeSpaceExW(L"C:\\", nullptr, nullptr, &after);
  EXPECT(gotBefore && gotAfter);
  // The disk is shared with other work: the measure lies between the two readings, give or take a little.
  const float low = MiBFromBytes(before.QuadPart < after.QuadPart ? before.QuadPart : after.QuadPart);
  const float high = MiBFromBytes(before.QuadPart < after.QuadPart ? after.QuadPart : before.QuadPart);
  Expect(measured > 0.0f && measured >= low - 64.0f && measured <= high + 64.0f, "C: measured", __LINE__,
         std::to_string(measured) + " MiB, readings " + std::to_string(low) + ".." + std::to_string(high));

  // Only the first two characters name the drive.
  EXPECT(FreeSpaceMiB(L"C:") > 0.0f);
  EXPECT(FreeSpaceMiB(L"C:relative\\part") > 0.0f);

  wchar_t unused[] = L"A:";
  const DWORD drives = GetLogicalDrives();
  for (wchar_t letter = L'Q'; letter <= L'Y'; ++letter) {
    if ((drives & (1u << (letter - L'A'))) == 0) {
      unused[0] = letter;
      break;
    }
  }
  Expect(FreeSpaceMiB((std::wstring(unused) + L"\\velora_ds").c_str()) == 0.0f, "an invalid drive counts as 0",
         __LINE__, Utf8(unused));
  EXPECT(FreeSpaceMiB(L"") == 0.0f);
  EXPECT(FreeSpaceMiB(L"\\\\nosuchserver\\share\\x") == 0.0f);

  if (!g_options.driveExact.empty()) {
    EXPECT(FreeSpaceMiB((g_options.driveExact + L"\\x").c_str()) == 22.0f);
    const float below = FreeSpaceMiB((g_options.driveBelow + L"\\x").c_str());
    Expect(below > 21.9f && below < 22.0f, "21.996 MiB drive", __LINE__, std::to_string(below));
    EXPECT(FreeSpaceMiB((g_options.drive30 + L"\\x").c_str()) == 30.0f);
  } else {
    Skip("no small drives");
  }
}

void TestEnsureDrivePath() {
  g_group = "EnsureDrivePath";
  // A trailing separator: the last folder is made too.
  SetInstallDir("C:\\checks\\ens\\one\\two");
  EXPECT(EnsureDrivePath(L"C:\\checks\\ens\\one\\two\\"));
  EXPECT(IsFolder(L"C:\\checks\\ens\\one\\two"));
  // None: only the folders above the last part.
  SetInstallDir("C:\\checks\\ens2\\a\\b");
  EXPECT(EnsureDrivePath(L"C:\\checks\\ens2\\a\\b"));
  EXPECT(IsFolder(L"C:\\checks\\ens2\\a"));
  EXPECT(!Exists(L"C:\\checks\\ens2\\a\\b"));
  // The drive form is read from InstallDir, before anything is made.
  for (const char* notDrive : {"C:", "C:/checks", "\\\\server\\share\\x", "checks\\x", ""}) {
    SetInstallDir(notDrive);
    Expect(!EnsureDrivePath(L"C:\\checks\\ens3\\x\\"), "refused", __LINE__, notDrive);
  }
  EXPECT(!Exists(L"C:\\checks\\ens3"));
  // Folders that cannot be made.
  SetInstallDir("Q:\\x");
  EXPECT(!EnsureDrivePath(L"Q:\\checks\\x\\"));
}

void TestNarrowPathText() {
  g_group = "NarrowPathText";
  char out[kPathBytes];
  // U+0E01 has no code page 936 form: the button's policy ends the text before it, the Enter key's makes it '?'.
  EXPECT(NarrowPathText(L"C:\\a\x0E01\\b", out, sizeof out, UnknownCharPolicy::CutText) == PathTextFit::Cut);
  EXPECT_STR936(out, "C:\\a");
  EXPECT(NarrowPathText(L"C:\\a\x0E01\\b", out, sizeof out, UnknownCharPolicy::QuestionMark) == PathTextFit::Ok);
  EXPECT_STR936(out, "C:\\a?\\b");
  // No best-fit guesses: À is not turned into A.
  EXPECT(NarrowPathText(L"C:\\\x00C0", out, sizeof out, UnknownCharPolicy::QuestionMark) == PathTextFit::Ok);
  EXPECT_STR936(out, "C:\\?");
  // A character outside the basic plane is one character: one '?'.
  EXPECT(NarrowPathText(L"C:\\\xD840\xDC00x", out, sizeof out, UnknownCharPolicy::QuestionMark) == PathTextFit::Ok);
  EXPECT_STR936(out, "C:\\?x");
  // Chinese text converts; 禱 keeps its trail byte 5C.
  EXPECT(NarrowPathText(L"D:\\游戏\\禱", out, sizeof out, UnknownCharPolicy::CutText) == PathTextFit::Ok);
  EXPECT_STR936(out, "D:\\\xD3\xCE\xCF\xB7\\\xB6\x5C");
  // 259 bytes fit, 260 do not, counted in bytes of the code page.
  const std::wstring fits(259, L'x');
  EXPECT(NarrowPathText(fits.c_str(), out, sizeof out, UnknownCharPolicy::CutText) == PathTextFit::Ok);
  EXPECT(std::strlen(out) == 259);
  EXPECT(NarrowPathText(std::wstring(260, L'x').c_str(), out, sizeof out, UnknownCharPolicy::CutText) ==
         PathTextFit::TooLong);
  EXPECT_STR936(out, "");
  EXPECT(NarrowPathText((L"D:\\" + Repeat(L"游", 129)).c_str(), out, sizeof out, UnknownCharPolicy::QuestionMark) ==
         PathTextFit::TooLong);
  // An unknown character after the limit still makes the text too long for the '?' policy.
  EXPECT(NarrowPathText((std::wstring(259, L'x') + L"\x0E01").c_str(), out, sizeof out,
                        UnknownCharPolicy::QuestionMark) == PathTextFit::TooLong);
}

// ---- Through a real EDIT control ----------------------------------------------------------------------------------

struct CommitCase {
  const char* what;
  std::wstring typed;
  std::vector<std::wstring> buttonShown;
  std::vector<std::wstring> enterShown;
  std::string buttonDir;  // InstallDir afterwards
  std::string enterDir;
};

void TestCustomSequences(HWND edit) {
  g_group = "CheckCustomInstall / CheckCustomInstallEnter";
  const std::string sentinel = kSentinelDir;
  const std::vector<CommitCase> cases = {
      {"a new folder with a trailing backslash: made by the drive check, then the question",
       L"C:\\checks\\cs1\\new\\",
       {kFolderExistsQuestion},
       {kFolderExistsQuestion},
       "C:\\checks\\cs1\\new",
       "C:\\checks\\cs1\\new"},
      {"a new folder without one: passes without a question",
       L"C:\\checks\\cs2\\new",
       {},
       {},
       "C:\\checks\\cs2\\new",
       "C:\\checks\\cs2\\new"},
      {"'?' after the drive: the button refuses the characters first, Enter makes the folders first",
       L"C:\\checks\\cs3\\?x",
       {kIllegalCharsMessage},
       {kIllegalCharsEnterMessage},
       "C:\\checks\\cs3\\?x",
       "C:\\checks\\cs3\\?x"},
      {"only a drive and a colon", L"C:", {kPathMissingMessage}, {kPathMissingMessage}, "C:", "C:"},
      {"a drive root: the backslash is dropped, the drive form is then missing",
       L"C:\\",
       {kPathMissingMessage},
       {kPathMissingMessage},
       "C:",
       "C:"},
      {"a network path",
       L"\\\\server\\share\\velora",
       {kPathMissingMessage},
       {kPathMissingMessage},
       "\\\\server\\share\\velora",
       "\\\\server\\share\\velora"},
      {"a network path with an illegal character",
       L"\\\\server\\share\\a?b",
       {kIllegalCharsMessage},
       {kPathMissingMessage},
       "\\\\server\\share\\a?b",
       "\\\\server\\share\\a?b"},
      {"a drive that does not exist",
       L"Q:\\checks\\velora",
       {kPathMissingMessage},
       {kPathMissingMessage},
       "Q:\\checks\\velora",
       "Q:\\checks\\velora"},
      {"U+0E01: the button refuses a path it would have to cut, Enter makes it '?' and refuses that",
       L"C:\\checks\\cs4\\\x0E01\\v",
       {kPathMissingMessage},
       {kIllegalCharsEnterMessage},
       sentinel,
       "C:\\checks\\cs4\\?\\v"},
      {"260 characters: refused whole, InstallDir kept",
       L"C:\\" + std::wstring(257, L'l'),
       {kPathMissingMessage},
       {kPathMissingMessage},
       sentinel,
       sentinel},
      {"200 Chinese characters: 400 bytes, refused",
       L"C:\\" + Repeat(L"游", 200),
       {kPathMissingMessage},
       {kPathMissingMessage},
       sentinel,
       sentinel},
      {"U+79B1 (B6 5C) at the end: its trail byte is not a backslash to drop",
       L"C:\\checks\\cs5\\禱",
       {},
       {},
       "C:\\checks\\cs5\\\xB6\x5C",
       "C:\\checks\\cs5\\\xB6\x5C"},
  };
  for (const CommitCase& c : cases) {
    for (int enter = 0; enter < 2; ++enter) {
      Reset();
      SetWindowTextW(edit, c.typed.c_str());
      // Questions are answered no, so that nothing below depends on an installation going ahead.
      g_answers = {kAnswerSecond};
      const CheckResult result = enter ? CheckCustomInstallEnter(edit, ScriptedAnswer) : CheckCustomInstall(edit, ScriptedAnswer);
      const std::vector<std::wstring>& expected = enter ? c.enterShown : c.buttonShown;
      const std::string label = std::string(enter ? "Enter: " : "button: ") + c.what;
      Expect(ShownTexts() == expected, "messages", __LINE__, label + ": " + JoinShown());
      const CheckOutcome outcome = expected.empty() ? CheckOutcome::Passed : CheckOutcome::Stay;
      Expect(result.outcome == outcome, "outcome", __LINE__, label);
      const std::string& dir = enter ? c.enterDir : c.buttonDir;
      Expect(std::strcmp(g_Setup.InstallDir, dir.c_str()) == 0, "InstallDir", __LINE__,
             label + ": got " + Show936(g_Setup.InstallDir) + ", expected " + Show936(dir.c_str()));
      for (const ShownMessage& m : g_shown) {
        const int style = m.text == kFolderExistsQuestion ? kMessageYesNo : kMessageOk;
        Expect(m.style == style, "style", __LINE__, label);
      }
    }
  }
  // Folders: the button made none for the refused '?' path, the Enter key made the ones before it.
  EXPECT(IsFolder(L"C:\\checks\\cs3"));
  EXPECT(IsFolder(L"C:\\checks\\cs4\\\x0E01"));
  EXPECT(IsFolder(L"C:\\checks\\cs5"));

  // The order, folder by folder: the button refuses D:\Games\?x-like paths before making anything.
  Reset();
  SetWindowTextW(edit, L"C:\\checks\\order\\?x");
  CheckCustomInstall(edit, ScriptedAnswer);
  EXPECT(!Exists(L"C:\\checks\\order"));
  CheckCustomInstallEnter(edit, ScriptedAnswer);
  EXPECT(IsFolder(L"C:\\checks\\order"));

  // Yes to the question passes; the box text keeps its backslash, InstallDir does not.
  for (int enter = 0; enter < 2; ++enter) {
    Reset();
    SetWindowTextW(edit, L"C:\\checks\\cs6\\");
    g_answers = {kAnswerFirst};
    const CheckResult result = enter ? CheckCustomInstallEnter(edit, ScriptedAnswer) : CheckCustomInstall(edit, ScriptedAnswer);
    EXPECT(result.outcome == CheckOutcome::Passed);
    EXPECT_SHOWN(kFolderExistsQuestion);
    EXPECT_STR936(g_Setup.InstallDir, "C:\\checks\\cs6");
    EXPECT_WSTR(WindowText(edit), L"C:\\checks\\cs6\\");
  }

  // Only one trailing backslash is dropped from InstallDir.
  Reset();
  SetWindowTextW(edit, L"C:\\checks\\cs7\\\\");
  g_answers = {kAnswerSecond};
  CheckCustomInstall(edit, ScriptedAnswer);
  EXPECT_STR936(g_Setup.InstallDir, "C:\\checks\\cs7\\");

  // 259 characters are read whole.
  Reset();
  const std::wstring longest = L"C:\\checks\\" + std::wstring(249, L'm');
  SetWindowTextW(edit, longest.c_str());
  CheckCustomInstallEnter(edit, ScriptedAnswer);
  EXPECT(std::strlen(g_Setup.InstallDir) == 259);

  if (!g_options.driveExact.empty()) {
    struct SpaceCase {
      const std::wstring* drive;
      bool enter;
      std::vector<std::wstring> shown;
    };
    const std::vector<SpaceCase> spaceCases = {
        {&g_options.driveExact, false, {}},
        {&g_options.driveExact, true, {}},
        {&g_options.driveBelow, false, {kSpace42MMessage}},
        {&g_options.driveBelow, true, {kSpace22MMessage}},
        {&g_options.drive30, false, {}},
        {&g_options.drive30, true, {}},
    };
    for (const SpaceCase& c : spaceCases) {
      Reset();
      SetWindowTextW(edit, (*c.drive + L"\\velora_ds").c_str());
      const CheckResult result = c.enter ? CheckCustomInstallEnter(edit, ScriptedAnswer) : CheckCustomInstall(edit, ScriptedAnswer);
      Expect(ShownTexts() == c.shown, "space messages", __LINE__,
             Utf8(*c.drive) + (c.enter ? " Enter: " : " button: ") + JoinShown());
      EXPECT(result.outcome == (c.shown.empty() ? CheckOutcome::Passed : CheckOutcome::Stay));
    }
  } else {
    Skip("no small drives: the space messages of the custom page are not tried");
  }
}

void TestCustomSequencesKeepingTheClient() {
  g_group = "custom sequences, client kept";
  Child client = StartSleeper(L"C:\\checks\\customclient\\velora.exe");
  if (!EXPECT(IsRunning(client))) return;
  for (int enter = 0; enter < 2; ++enter) {
    Reset();
    ClearLog();
    g_answers = {kAnswerSecond};
    // The box is never read: a null handle would show if it were.
    const CheckResult result = enter ? CheckCustomInstallEnter(nullptr, ScriptedAnswer) : CheckCustomInstall(nullptr, ScriptedAnswer);
    EXPECT(result.outcome == CheckOutcome::EndProgram);
    EXPECT(result.exitCode == (enter ? 1 : 0));
    EXPECT_SHOWN(kClientRunningQuestion);
    EXPECT_STR936(g_Setup.InstallDir, kSentinelDir);
    EXPECT(IsRunning(client));
    EXPECT(LogLinesContaining(L"cancelinstall").empty());
  }
  Stop(client);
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
  g_group = "FindMarkedWindow / FindMarkedChildWindow / FindMarkedClientWindow";
  WNDCLASSW wc = {};
  wc.lpfnWndProc = PlainWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VeloraChecksTestWindow";
  RegisterClassW(&wc);

  HWND main = MakeWindow(nullptr);
  HWND child = MakeWindow(main);
  HWND grandchild = MakeWindow(child);
  HWND stranger = MakeWindow(nullptr);
  if (!EXPECT(main && child && grandchild && stranger)) return;

  // A property of the right name that holds another window's handle is not a mark.
  Mark(stranger, kMainWindowMark, main);
  EXPECT(FindMarkedWindow(kMainWindowMark) == nullptr);
  Mark(main, kMainWindowMark, main);
  EXPECT(FindMarkedWindow(kMainWindowMark) == main);

  Mark(child, kChildWindowMark, grandchild);
  EXPECT(FindMarkedChildWindow(main, kChildWindowMark) == nullptr);
  EXPECT(FindMarkedClientWindow(kMainWindowMark, kChildWindowMark) == nullptr);
  // Any depth below the main window.
  Mark(grandchild, kChildWindowMark, grandchild);
  EXPECT(FindMarkedChildWindow(main, kChildWindowMark) == grandchild);
  EXPECT(FindMarkedClientWindow(kMainWindowMark, kChildWindowMark) == grandchild);
  // Only below the given window, never the top-level windows instead.
  Mark(stranger, kChildWindowMark, stranger);
  EXPECT(FindMarkedChildWindow(nullptr, kChildWindowMark) == nullptr);
  EXPECT(FindMarkedChildWindow(stranger, kChildWindowMark) == nullptr);
  // Without a marked main window there is no client window, whatever its descendants carry.
  RemovePropW(main, kMainWindowMark);
  EXPECT(FindMarkedClientWindow(kMainWindowMark, kChildWindowMark) == nullptr);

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
  g_group = "CloseRunningClientWindows (client stand-in)";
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
    if (!Expect(clientMain != nullptr, "client window", __LINE__, Utf8(c.marks))) {
      Stop(client);
      continue;
    }
    Reset();
    g_answers = {kAnswerFirst};
    EXPECT(!CloseRunningClientWindows(ScriptedAnswer));
    EXPECT_SHOWN(kClientRunningQuestion);
    const std::vector<std::wstring> closes = ClientClosesBefore(clientMain);
    Expect(closes == c.closes, "close requests", __LINE__, Utf8(c.marks) + std::string(": ") + Join(closes));
    EXPECT(IsRunning(client));
    EXPECT(LogLinesContaining(L"cancelinstall").empty());
    Stop(client);
  }

  // A client that honours the request ends by itself.
  ClearLog();
  Child client = Start(g_options.client);
  if (EXPECT(WaitForClient(client.pid, L"both") != nullptr)) {
    Reset();
    g_answers = {kAnswerFirst};
    EXPECT(!CloseRunningClientWindows(ScriptedAnswer));
    EXPECT(WaitEnded(client));
    EXPECT(ExitCode(client) == 0);
    EXPECT(WaitForLogLine(L"WM_CLOSE 1 0 main"));
  }
  Stop(client);

  // No: nothing is posted, the cancel report is sent.
  ClearLog();
  client = Start(g_options.client, {{L"VELORA_CLIENT_IGNORE_CLOSE", L"1"}});
  HWND clientMain = WaitForClient(client.pid, L"both");
  if (EXPECT(clientMain != nullptr)) {
    Reset();
    g_answers = {kAnswerSecond};
    EXPECT(CloseRunningClientWindows(ScriptedAnswer));
    EXPECT(WaitForLogLine(CancelReportPiece()));
    const std::vector<std::wstring> closes = ClientClosesBefore(clientMain);
    Expect(closes.empty(), "no close requests", __LINE__, Join(closes));
    EXPECT(IsRunning(client));
  }
  Stop(client);
}

// ---- The folder dialog --------------------------------------------------------------------------------------------

// Drives the folder dialog from a second thread: waits for it, selects folder (or cancels when folder is null).
class DialogDriver {
 public:
  DialogDriver(HWND owner, const wchar_t* folder) : owner_(owner), folder_(folder ? folder : L""), cancel_(!folder) {
    thread_.reset(CreateThread(nullptr, 0, &DialogDriver::Main, this, 0, nullptr));
  }
  ~DialogDriver() {
    stop_ = true;
    if (thread_) WaitForSingleObject(thread_.get(), INFINITE);  // the thread's own wait is bounded
  }
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;
  bool found() const { return found_; }

 private:
  static DWORD WINAPI Main(void* self) {
    static_cast<DialogDriver*>(self)->Run();
    return 0;
  }

  static BOOL CALLBACK FindTree(HWND window, LPARAM context) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    if (std::wcscmp(name, L"SysTreeView32") != 0) return TRUE;
    *reinterpret_cast<HWND*>(context) = window;
    return FALSE;
  }

  HWND OwnedDialog() const {
    for (HWND w = FindWindowW(L"#32770", nullptr); w != nullptr; w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
      if (GetWindow(w, GW_OWNER) == owner_ && IsWindowVisible(w)) return w;
    }
    return nullptr;
  }

  static HTREEITEM SelectedItem(HWND tree) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  }

  void Run() {
    HWND dialog = nullptr;
    HWND tree = nullptr;
    DWORD waited = 0;
    // The dialog with its folder tree filled.
    for (; waited < kProcessWaitMs && !stop_; waited += kPollMs) {
      dialog = OwnedDialog();
      tree = nullptr;
      if (dialog != nullptr) EnumChildWindows(dialog, FindTree, reinterpret_cast<LPARAM>(&tree));
      if (tree != nullptr && SendMessageW(tree, TVM_GETCOUNT, 0, 0) > 0) break;
      Sleep(kPollMs);
    }
    if (tree == nullptr || SendMessageW(tree, TVM_GETCOUNT, 0, 0) == 0) {
      // Never leave the program blocked in a dialog the test could not drive.
      if (HWND stray = OwnedDialog()) PostMessageW(stray, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    bool driven = cancel_;
    if (!cancel_) {
      // The dialog may still be settling on its first selection: select until the selection is ours.
      const HTREEITEM initial = SelectedItem(tree);
      for (; waited < kProcessWaitMs && !stop_ && !driven; waited += kPollMs) {
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder_.c_str()));
        const HTREEITEM selected = SelectedItem(tree);
        driven = selected != nullptr && selected != initial;
        if (!driven) Sleep(kPollMs);
      }
    }
    found_ = driven;
    PostMessageW(dialog, WM_COMMAND, (driven && !cancel_) ? IDOK : IDCANCEL, 0);
  }

  HWND owner_;
  std::wstring folder_;
  bool cancel_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> found_{false};
  UniqueHandle thread_;
};

struct BrowseCase {
  const char* what;
  const wchar_t* folder;  // null: cancel
  const char* folderName;
  std::string expected;  // InstallDir afterwards
  bool refused;
};

void TestBrowseInstallDir(HWND page, HWND edit) {
  g_group = "BrowseInstallDir";
  CreateFolderPath(L"C:\\checks\\br\\Games\\");
  CreateFolderPath(L"C:\\checks\\br\\禱\\");
  // A folder whose path fits, but not with "\velora_ds" after it.
  const std::wstring deep = L"C:\\checks\\br\\" + std::wstring(200, L'p') + L"\\" + std::wstring(40, L'q');
  CreateFolderPath((deep + L"\\").c_str());
  const std::vector<BrowseCase> cases = {
      {"cancelled", nullptr, "velora_ds", kSentinelDir, false},
      {"a folder", L"C:\\checks\\br\\Games", "velora_ds", "C:\\checks\\br\\Games\\velora_ds", false},
      {"a drive root ends in a backslash already", L"C:\\", "velora_ds", "C:\\velora_ds", false},
      {"U+79B1 (B6 5C) at the end is not a backslash", L"C:\\checks\\br\\禱", "velora_ds",
       "C:\\checks\\br\\\xB6\x5C\\velora_ds", false},
      {"an empty folder name gives velora", L"C:\\checks\\br\\Games", "", "C:\\checks\\br\\Games\\velora", false},
      {"too long with the folder name: refused", deep.c_str(), "velora_ds", kSentinelDir, true},
  };
  const char* const configuredName = g_Setup.InstallFolderName;
  for (const BrowseCase& c : cases) {
    Reset();
    g_Setup.InstallFolderName = c.folderName;
    SetWindowTextW(edit, L"typed by the user");
    bool found = false;
    {
      DialogDriver driver(page, c.folder);
      BrowseInstallDir(page, edit, ScriptedAnswer);
      found = driver.found();
    }
    g_Setup.InstallFolderName = configuredName;
    if (!Expect(found, "the dialog appeared and took the selection", __LINE__, c.what)) continue;
    Expect(std::strcmp(g_Setup.InstallDir, c.expected.c_str()) == 0, "InstallDir", __LINE__,
           std::string(c.what) + ": got " + Show936(g_Setup.InstallDir) + ", expected " + Show936(c.expected.c_str()));
    // Whatever happened, the box shows InstallDir: cancelling also throws away what was typed.
    Expect(WindowText(edit) == Widen936(c.expected), "box text", __LINE__,
           std::string(c.what) + ": " + Utf8(WindowText(edit)));
    if (c.refused) {
      EXPECT_SHOWN(kPathMissingMessage);
    } else {
      Expect(g_shown.empty(), "nothing shown", __LINE__, std::string(c.what) + ": " + JoinShown());
    }
  }
}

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

int wmain(int argc, wchar_t** argv) {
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
    g_group = "windows";
    char why[96];
    std::snprintf(why, sizeof why, "no window could be created (error %lu): is there a display?", windowError);
    Skip(why);
  }

  g_group = "script";
  EXPECT(g_unscriptedQuestions == 0);
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
