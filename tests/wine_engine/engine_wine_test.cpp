// The engine's questions to the running Windows, asked by the shipped 32-bit code: which icon tool a
// 64-bit Windows gets, and what a Windows without IsWow64Process (or one that answers FALSE) gets instead.
// A console program of tests/wine_common/check.h.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "engine/launches.h"
#include "engine/worker_paths.h"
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

}  // namespace

int wmain() {
  TestWindowsBitness();
  return check::Summary();
}
