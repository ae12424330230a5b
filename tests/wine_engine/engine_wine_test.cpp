// The engine's questions to the running Windows, asked by the shipped 32-bit code: which icon tool a
// 64-bit Windows gets, and what a Windows without IsWow64Process (or one that answers FALSE) gets instead; which
// program LaunchClient starts. A console program of tests/wine_common/check.h; a copy of it named velora.exe
// stands in for the client and ends at once.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "engine/install_job.h"
#include "engine/launches.h"
#include "engine/worker_paths.h"
#include "kit/cp936.h"
#include "setup/setup_config.h"
#include "tests/wine_common/check.h"

namespace {

BOOL WINAPI AnswersFalse(HANDLE, PBOOL answer) {
  *answer = FALSE;
  return TRUE;
}

BOOL WINAPI AnswersTrue(HANDLE, PBOOL answer) {
  *answer = TRUE;
  return TRUE;
}

// A call that fails leaves nothing to believe, whatever it wrote.
BOOL WINAPI Fails(HANDLE, PBOOL answer) {
  *answer = TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

bool IconToolIs(bool use64BitTool, const char* name) {
  char command[kIconToolCommandBytes];
  if (!BuildIconToolCommand(command, "C:\\Program Files (x86)\\velora_ds", "Velora", use64BitTool)) return false;
  char expected[64];
  std::snprintf(expected, sizeof expected, "\\%s\"", name);
  return std::strstr(command, expected) != nullptr;
}

void TestWindowsBitness() {
  check::Group("IsRunningOn64BitWindows");
  // The program is 32-bit and the test Windows 64-bit: the lookup finds the function and it answers TRUE.
  CHECK(sizeof(void*) == 4);
  CHECK(IsRunningOn64BitWindows());
  CHECK(IconToolIs(IsRunningOn64BitWindows(), "ZEDurir64.exe"));

  CHECK(IsRunningOn64BitWindows(AnswersTrue));
  CHECK(!IsRunningOn64BitWindows(AnswersFalse));
  CHECK(!IsRunningOn64BitWindows(Fails));
  CHECK(!IsRunningOn64BitWindows(nullptr));
  CHECK(IconToolIs(IsRunningOn64BitWindows(AnswersFalse), "ZEDurir.exe"));
  CHECK(IconToolIs(IsRunningOn64BitWindows(nullptr), "ZEDurir.exe"));
}

std::wstring OwnPath() {
  wchar_t path[MAX_PATH] = L"";
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(path, n) : std::wstring();
}

bool StartedAsClient() {
  const std::wstring path = OwnPath();
  const std::size_t slash = path.rfind(L'\\');
  return _wcsicmp(path.c_str() + (slash == std::wstring::npos ? 0 : slash + 1), L"velora.exe") == 0;
}

bool WidenForTest(const char* text, wchar_t* out, std::size_t cap) { return Widen936(text, out, cap); }

void TestLaunchClient() {
  check::Group("LaunchClient");
  struct {
    const wchar_t* folder;   // where the client copy goes
    const char* installDir;  // InstallDir, code page 936
  } cases[] = {
      {L"C:\\lc\\plain", "C:\\lc\\plain"},
      {L"C:\\lc\\ends", "C:\\lc\\ends\\"},      // already ends in a separator: no second one
      {L"C:\\lc\\\u79B1", "C:\\lc\\\xB6\x5C"},  // 禱 ends in the byte 5C, which is no separator
      {L"C:\\lc\\\u79B1\\x", "C:\\lc\\\xB6\x5C\\x"},
  };
  CreateDirectoryW(L"C:\\lc", nullptr);
  for (const auto& c : cases) {
    CreateDirectoryW(c.folder, nullptr);
    if (!CHECK(CopyFileW(OwnPath().c_str(), (std::wstring(c.folder) + L"\\velora.exe").c_str(), FALSE))) continue;
    std::memset(g_Setup.InstallDir, 0, sizeof g_Setup.InstallDir);
    std::strcpy(g_Setup.InstallDir, c.installDir);
    const InstallJob job = MakeInstallJob(g_Setup, g_Setup.InstallDir, g_Setup.Options, {}, WidenForTest);
    CHECK_THAT(LaunchClient(job, L"velora.exe"), c.installDir);
    // The configuration stays as the installation left it.
    CHECK_THAT(std::strcmp(g_Setup.InstallDir, c.installDir) == 0, g_Setup.InstallDir);
  }
}

}  // namespace

void TestInstallCommit();     // commit_wine_test.cpp
void TestFileListFiles();     // file_list_wine_test.cpp
void TestRegistryFailures();  // registry_wine_test.cpp

int wmain() {
  if (StartedAsClient()) return 0;
  TestWindowsBitness();
  TestLaunchClient();
  TestInstallCommit();
  TestFileListFiles();
  TestRegistryFailures();
  return check::Summary();
}
