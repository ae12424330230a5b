// The engine's questions to the running Windows, asked by the shipped 32-bit code: which icon tool a
// 64-bit Windows gets, and what a Windows without IsWow64Process (or one that answers FALSE) gets instead; which
// program LaunchClient starts; the thread pool that writes the payload and the view of the program's own file it reads
// the payload from. A console program of tests/wine_common/check.h; a copy of it named velora.exe
// stands in for the client and ends at once.
#include <windows.h>

#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "engine/file_ops.h"
#include "engine/install_job.h"
#include "engine/launches.h"
#include "engine/payload_view.h"
#include "engine/worker_paths.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "kit/thread_pool.h"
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

// Every item runs exactly once, whatever the number of threads; with more than one thread, items run at once on
// different threads (the first item waits until another thread has taken one: a pool that ran them one after the
// other would never let it go on).
void TestRunOnThreads() {
  check::Group("RunOnThreads");
  const struct {
    int threads, items;
  } cases[] = {{1, 0}, {1, 7}, {2, 1}, {2, 2}, {3, 106}, {4, 106}, {8, 3}, {40, 50}, {0, 5}, {-1, 5}};
  for (const auto& c : cases) {
    std::vector<LONG> runs(static_cast<std::size_t>(c.items > 0 ? c.items : 1), 0);
    kit::RunOnThreads(c.threads, c.items,
                      [&](int item) { InterlockedIncrement(&runs[static_cast<std::size_t>(item)]); });
    int wrong = 0;
    for (int i = 0; i < c.items; ++i) wrong += runs[static_cast<std::size_t>(i)] != 1;
    CHECK_THAT(wrong == 0, std::to_string(c.threads) + " threads, " + std::to_string(c.items) + " items");
  }
  for (int threads : {2, 4}) {
    const UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const HANDLE second = event.get();
    DWORD firstThread = 0;
    LONG otherThreads = 0;
    bool released = false;
    kit::RunOnThreads(threads, 8, [&](int item) {
      if (item == 0) {
        firstThread = GetCurrentThreadId();
        // Bounded only so that a broken pool ends the test instead of hanging it.
        released = WaitForSingleObject(second, 30000) == WAIT_OBJECT_0;
      } else {
        SetEvent(second);
        InterlockedIncrement(&otherThreads);
      }
    });
    CHECK_THAT(released, std::to_string(threads) + " threads: item 0 ran alone");
    CHECK(otherThreads == 7);
  }
}

// A pool started ahead of its batch: its helpers are parked until Run, take part in it, and end with the pool; one
// that never gets a batch ends too; a second batch runs whole on the caller.
void TestThreadPool() {
  check::Group("ThreadPool");
  { kit::ThreadPool idle(4); }  // returns: the parked helpers are let go
  CHECK(true);
  kit::ThreadPool pool(4);
  Sleep(50);  // the helpers are up and waiting
  std::vector<DWORD> ranOn(40, 0);
  std::vector<LONG> runs(40, 0);
  pool.Run(40, [&](int item) {
    InterlockedIncrement(&runs[static_cast<std::size_t>(item)]);
    ranOn[static_cast<std::size_t>(item)] = GetCurrentThreadId();
    Sleep(1);
  });
  int wrong = 0;
  bool elsewhere = false;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    wrong += runs[i] != 1;
    elsewhere = elsewhere || ranOn[i] != GetCurrentThreadId();
  }
  CHECK(wrong == 0);
  CHECK_THAT(elsewhere, "some items ran on the pool's own threads");
  const DWORD me = GetCurrentThreadId();
  int again = 0;
  bool caller = true;
  pool.Run(5, [&](int) {
    ++again;  // on the calling thread alone: no atomics needed
    caller = caller && GetCurrentThreadId() == me;
  });
  CHECK(again == 5 && caller);
}

// The private folders' descriptor reads back as the DACL it stands for, entry for entry (Wine keeps no DACL on a
// folder, so the descriptor itself is what can be looked at).
void TestPrivateFolderSecurity() {
  check::Group("PrivateFolderSecurity");
  PrivateFolderSecurity security;
  CHECK(security.Attributes() != nullptr);
  if (security.Attributes() == nullptr) return;
  LPWSTR text = nullptr;
  CHECK(ConvertSecurityDescriptorToStringSecurityDescriptorW(
      security.Attributes()->lpSecurityDescriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
  UniqueLocal owned;
  owned.reset(text);
  CHECK(text != nullptr && std::wcscmp(text, L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)") == 0);
}

bool InsideImage(const void* p) {
  const BYTE* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
  const auto* nt =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const BYTE* at = static_cast<const BYTE*>(p);
  return at >= base && at < base + nt->OptionalHeader.SizeOfImage;
}

// The view gives every resource's bytes, equal to the image's, from outside the image; a missing one as missing;
// once closed, the image's bytes again.
void TestPayloadView() {
  check::Group("PayloadView");
  PayloadView view;
  CHECK(view.ReadsFile());
  for (WORD id : {7001, 7002}) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), L"IVL");
    if (!CHECK(found != nullptr)) continue;
    const void* image = LockResource(LoadResource(nullptr, found));
    const DWORD size = SizeofResource(nullptr, found);
    const PayloadView::Bytes bytes = view.Find(id, L"IVL");
    CHECK(bytes.found);
    CHECK_THAT(bytes.size == size && size > 0, std::to_string(bytes.size));
    CHECK(bytes.data != nullptr && !InsideImage(bytes.data));
    CHECK(bytes.data != nullptr && std::memcmp(bytes.data, image, size) == 0);
  }
  const PayloadView::Bytes missing = view.Find(7003, L"IVL");
  CHECK(!missing.found && missing.data == nullptr && missing.size == 0);
  CHECK(!view.Find(7001, L"PNG").found);
  view.Close();
  CHECK(!view.ReadsFile());
  const PayloadView::Bytes after = view.Find(7002, L"IVL");
  CHECK(after.found && after.data != nullptr && InsideImage(after.data));
}

}  // namespace

void TestInstallCommit();     // commit_wine_test.cpp
void TestFileListFiles();     // file_list_wine_test.cpp
void TestRegistryFailures();  // registry_wine_test.cpp
void TestShortcutSession();   // shortcuts_wine_test.cpp

int wmain() {
  if (StartedAsClient()) return 0;
  TestWindowsBitness();
  TestLaunchClient();
  TestInstallCommit();
  TestFileListFiles();
  TestRegistryFailures();
  TestRunOnThreads();
  TestThreadPool();
  TestPrivateFolderSecurity();
  TestShortcutSession();
  TestPayloadView();
  return check::Summary();
}
