// The install path: free space, the drive form and its folders, the narrow form of the path box, the folder dialog.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <atomic>

#include "checks/install_path.h"
#include "tests/wine_checks/fixture.h"
#include "wizard/path_box.h"

namespace wine_checks {

void TestFreeSpace() {
  check::Group("FreeSpaceMiB");
  ULARGE_INTEGER before = {}, after = {};
  const BOOL gotBefore = GetDiskFreeSpaceExW(L"C:\\", nullptr, nullptr, &before);
  const float measured = FreeSpaceMiB(L"C:\\some\\folder\\that\\need\\not\\exist");
  const BOOL gotAfter = GetDiskFreeSpaceExW(L"C:\\", nullptr, nullptr, &after);
  CHECK(gotBefore && gotAfter);
  // The disk is shared with other work: the measure lies between the two readings, give or take a little.
  const float low = MiBFromBytes(before.QuadPart < after.QuadPart ? before.QuadPart : after.QuadPart);
  const float high = MiBFromBytes(before.QuadPart < after.QuadPart ? after.QuadPart : before.QuadPart);
  CHECK_THAT(measured > 0.0f && measured >= low - 64.0f && measured <= high + 64.0f,
             std::string("C: measured: ") + std::to_string(measured) + " MiB, readings " + std::to_string(low) + ".." +
                 std::to_string(high));

  // Only the first two characters name the drive.
  CHECK(FreeSpaceMiB(L"C:") > 0.0f);
  CHECK(FreeSpaceMiB(L"C:relative\\part") > 0.0f);

  wchar_t unused[] = L"A:";
  const DWORD drives = GetLogicalDrives();
  for (wchar_t letter = L'Q'; letter <= L'Y'; ++letter) {
    if ((drives & (1u << (letter - L'A'))) == 0) {
      unused[0] = letter;
      break;
    }
  }
  CHECK_THAT(FreeSpaceMiB((std::wstring(unused) + L"\\velora_ds").c_str()) == 0.0f,
             std::string("an invalid drive counts as 0: ") + Utf8(unused));
  CHECK(FreeSpaceMiB(L"") == 0.0f);
  CHECK(FreeSpaceMiB(L"\\\\nosuchserver\\share\\x") == 0.0f);

  if (!g_options.driveExact.empty()) {
    CHECK(FreeSpaceMiB((g_options.driveExact + L"\\x").c_str()) == 22.0f);
    const float below = FreeSpaceMiB((g_options.driveBelow + L"\\x").c_str());
    CHECK_THAT(below > 21.9f && below < 22.0f, std::string("21.996 MiB drive: ") + std::to_string(below));
    CHECK(FreeSpaceMiB((g_options.drive30 + L"\\x").c_str()) == 30.0f);
  } else {
    check::Skip("no small drives");
  }
}

void TestEnsureDrivePath() {
  check::Group("EnsureDrivePath");
  // A trailing separator: the last folder is made too.
  SetInstallDir("C:\\checks\\ens\\one\\two");
  CHECK(EnsureDrivePath(L"C:\\checks\\ens\\one\\two\\"));
  CHECK(IsFolder(L"C:\\checks\\ens\\one\\two"));
  // None: only the folders above the last part.
  SetInstallDir("C:\\checks\\ens2\\a\\b");
  CHECK(EnsureDrivePath(L"C:\\checks\\ens2\\a\\b"));
  CHECK(IsFolder(L"C:\\checks\\ens2\\a"));
  CHECK(!Exists(L"C:\\checks\\ens2\\a\\b"));
  // The drive form is read from InstallDir, before anything is made.
  for (const char* notDrive : {"C:", "C:/checks", "\\\\server\\share\\x", "checks\\x", ""}) {
    SetInstallDir(notDrive);
    CHECK_THAT(!EnsureDrivePath(L"C:\\checks\\ens3\\x\\"), std::string("refused: ") + notDrive);
  }
  CHECK(!Exists(L"C:\\checks\\ens3"));
  // Folders that cannot be made.
  SetInstallDir("Q:\\x");
  CHECK(!EnsureDrivePath(L"Q:\\checks\\x\\"));
}

void TestNarrowPathText() {
  check::Group("NarrowPathText");
  char out[kPathBytes];
  // U+0E01 has no code page 936 form: the button's policy ends the text before it, the Enter key's makes it '?'.
  CHECK(NarrowPathText(L"C:\\a\x0E01\\b", out, sizeof out, UnknownCharPolicy::CutText) == PathTextFit::Cut);
  EXPECT_STR936(out, "C:\\a");
  CHECK(NarrowPathText(L"C:\\a\x0E01\\b", out, sizeof out, UnknownCharPolicy::QuestionMark) == PathTextFit::Ok);
  EXPECT_STR936(out, "C:\\a?\\b");
  // No best-fit guesses: À is not turned into A.
  CHECK(NarrowPathText(L"C:\\\x00C0", out, sizeof out, UnknownCharPolicy::QuestionMark) == PathTextFit::Ok);
  EXPECT_STR936(out, "C:\\?");
  // A character outside the basic plane is one character: one '?'.
  CHECK(NarrowPathText(L"C:\\\xD840\xDC00x", out, sizeof out, UnknownCharPolicy::QuestionMark) == PathTextFit::Ok);
  EXPECT_STR936(out, "C:\\?x");
  // Chinese text converts; 禱 keeps its trail byte 5C.
  CHECK(NarrowPathText(L"D:\\游戏\\禱", out, sizeof out, UnknownCharPolicy::CutText) == PathTextFit::Ok);
  EXPECT_STR936(out, "D:\\\xD3\xCE\xCF\xB7\\\xB6\x5C");
  // 259 bytes fit, 260 do not, counted in bytes of the code page.
  const std::wstring fits(259, L'x');
  CHECK(NarrowPathText(fits.c_str(), out, sizeof out, UnknownCharPolicy::CutText) == PathTextFit::Ok);
  CHECK(std::strlen(out) == 259);
  CHECK(NarrowPathText(std::wstring(260, L'x').c_str(), out, sizeof out, UnknownCharPolicy::CutText) ==
        PathTextFit::TooLong);
  EXPECT_STR936(out, "");
  CHECK(NarrowPathText((L"D:\\" + Repeat(L"游", 129)).c_str(), out, sizeof out, UnknownCharPolicy::QuestionMark) ==
        PathTextFit::TooLong);
  // An unknown character after the limit still makes the text too long for the '?' policy.
  CHECK(NarrowPathText((std::wstring(259, L'x') + L"\x0E01").c_str(), out, sizeof out,
                       UnknownCharPolicy::QuestionMark) == PathTextFit::TooLong);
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
  check::Group("BrowseInstallDir");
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
    if (!CHECK_THAT(found, std::string("the dialog appeared and took the selection: ") + c.what)) continue;
    CHECK_THAT(std::strcmp(g_Setup.InstallDir, c.expected.c_str()) == 0,
               std::string("InstallDir: ") + std::string(c.what) + ": got " + Show936(g_Setup.InstallDir) +
                   ", expected " + Show936(c.expected.c_str()));
    // Whatever happened, the box shows InstallDir: cancelling also throws away what was typed.
    CHECK_THAT(WindowText(edit) == Widen936(c.expected),
               std::string("box text: ") + std::string(c.what) + ": " + Utf8(WindowText(edit)));
    if (c.refused) {
      EXPECT_SHOWN(kPathMissingMessage);
    } else {
      CHECK_THAT(g_shown.empty(), std::string("nothing shown: ") + std::string(c.what) + ": " + JoinShown());
    }
  }
}

}  // namespace wine_checks
