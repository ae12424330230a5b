// The check sequences of the welcome page's one-click install and the custom page's button and Enter key.
#include <windows.h>

#include "checks/install_path.h"
#include "checks/running_client.h"
#include "tests/wine_checks/fixture.h"
#include "wizard/path_box.h"

namespace wine_checks {

void TestQuickInstall() {
  check::Group("CheckQuickInstall");
  // The user keeps the client: the program ends with 0 after the cancel report; nothing else is looked at.
  Child client = StartSleeper(L"C:\\checks\\quickclient\\velora.exe");
  if (CHECK(IsRunning(client))) {
    Reset();
    ClearLog();
    SetInstallDir("C:\\checks\\quick0\\velora_ds\\");
    g_answers = {kAnswerSecond};
    const CheckResult result = CheckQuickInstall(false, ScriptedAnswer);
    CHECK(result.outcome == CheckOutcome::EndProgram && result.exitCode == 0);
    EXPECT_SHOWN(kClientRunningQuestion);
    CHECK(WaitForLogLine(CancelReportPiece()));
    CHECK(!Exists(L"C:\\checks\\quick0"));
  }
  Stop(client);

  Reset();
  SetInstallDir("C:\\checks\\quick1\\velora_ds\\");
  CHECK(CheckQuickInstall(false, ScriptedAnswer).outcome == CheckOutcome::Stay);
  EXPECT_SHOWN(kConsentMissingMessage);
  CHECK(g_shown.size() == 1 && g_shown[0].style == kMessageOk);
  CHECK(!Exists(L"C:\\checks\\quick1"));

  // Folders up to the last separator are made; C: has room.
  Reset();
  SetInstallDir("C:\\checks\\quick2\\sub\\velora_ds");
  CHECK(CheckQuickInstall(true, ScriptedAnswer).outcome == CheckOutcome::Passed);
  CHECK(g_shown.empty());
  CHECK(IsFolder(L"C:\\checks\\quick2\\sub"));
  CHECK(!Exists(L"C:\\checks\\quick2\\sub\\velora_ds"));
  EXPECT_STR936(g_Setup.InstallDir, "C:\\checks\\quick2\\sub\\velora_ds");

  // A drive that does not exist: the folders cannot be made.
  Reset();
  SetInstallDir("Q:\\checks\\velora_ds");
  CHECK(CheckQuickInstall(true, ScriptedAnswer).outcome == CheckOutcome::Stay);
  EXPECT_SHOWN(kDefaultPathMissingMessage);

  // A folder that is not fully qualified would be created relative to the current directory: refused the same way.
  for (const char* relative : {"", "C:velora_ds", "velora_ds"}) {
    Reset();
    SetInstallDir(relative);
    CHECK(CheckQuickInstall(true, ScriptedAnswer).outcome == CheckOutcome::Stay);
    EXPECT_SHOWN(kDefaultPathMissingMessage);
  }

  // The figure of the message is 20, the threshold 22.
  if (!g_options.driveExact.empty() && !g_options.driveBelow.empty()) {
    Reset();
    SetInstallDir((Narrow936(g_options.driveExact) + "\\velora_ds").c_str());
    CHECK(CheckQuickInstall(true, ScriptedAnswer).outcome == CheckOutcome::Passed);
    CHECK(g_shown.empty());
    Reset();
    SetInstallDir((Narrow936(g_options.driveBelow) + "\\velora_ds").c_str());
    CHECK(CheckQuickInstall(true, ScriptedAnswer).outcome == CheckOutcome::Stay);
    EXPECT_SHOWN(kSpace20MMessage);
  } else {
    check::Skip("no small drives: the 22 MiB threshold is not tried on a real volume");
  }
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

namespace {

// Every commit of the custom page, by the button and by the Enter key, on a table of typed paths.
void CheckCommitTable(HWND edit) {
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
      const CheckResult result = enter ? CheckCustomInstallEnter(ReadPathBox(edit).text, ScriptedAnswer)
                                       : CheckCustomInstall(ReadPathBox(edit).text, ScriptedAnswer);
      const std::vector<std::wstring>& expected = enter ? c.enterShown : c.buttonShown;
      const std::string label = std::string(enter ? "Enter: " : "button: ") + c.what;
      CHECK_THAT(ShownTexts() == expected, std::string("messages: ") + label + ": " + JoinShown());
      const CheckOutcome outcome = expected.empty() ? CheckOutcome::Passed : CheckOutcome::Stay;
      CHECK_THAT(result.outcome == outcome, std::string("outcome: ") + label);
      const std::string& dir = enter ? c.enterDir : c.buttonDir;
      CHECK_THAT(std::strcmp(g_Setup.InstallDir, dir.c_str()) == 0, std::string("InstallDir: ") + label + ": got " +
                                                                        Show936(g_Setup.InstallDir) + ", expected " +
                                                                        Show936(dir.c_str()));
      for (const ShownMessage& m : g_shown) {
        const int style = m.text == kFolderExistsQuestion ? kMessageYesNo : kMessageOk;
        CHECK_THAT(m.style == style, std::string("style: ") + label);
      }
    }
  }
  // Folders: the button made none for the refused '?' path, the Enter key made the ones before it.
  CHECK(IsFolder(L"C:\\checks\\cs3"));
  CHECK(IsFolder(L"C:\\checks\\cs4\\\x0E01"));
  CHECK(IsFolder(L"C:\\checks\\cs5"));
}

// The commits one detail at a time: the order of folder creation, a yes, trailing separators, the longest text.
void CheckCommitDetails(HWND edit) {
  // The order, folder by folder: the button refuses D:\Games\?x-like paths before making anything.
  Reset();
  SetWindowTextW(edit, L"C:\\checks\\order\\?x");
  CheckCustomInstall(ReadPathBox(edit).text, ScriptedAnswer);
  CHECK(!Exists(L"C:\\checks\\order"));
  CheckCustomInstallEnter(ReadPathBox(edit).text, ScriptedAnswer);
  CHECK(IsFolder(L"C:\\checks\\order"));

  // Yes to the question passes; the box text keeps its backslash, InstallDir does not.
  for (int enter = 0; enter < 2; ++enter) {
    Reset();
    SetWindowTextW(edit, L"C:\\checks\\cs6\\");
    g_answers = {kAnswerFirst};
    const CheckResult result = enter ? CheckCustomInstallEnter(ReadPathBox(edit).text, ScriptedAnswer)
                                     : CheckCustomInstall(ReadPathBox(edit).text, ScriptedAnswer);
    CHECK(result.outcome == CheckOutcome::Passed);
    EXPECT_SHOWN(kFolderExistsQuestion);
    EXPECT_STR936(g_Setup.InstallDir, "C:\\checks\\cs6");
    EXPECT_WSTR(WindowText(edit), L"C:\\checks\\cs6\\");
  }

  // Only one trailing backslash is dropped from InstallDir.
  Reset();
  SetWindowTextW(edit, L"C:\\checks\\cs7\\\\");
  g_answers = {kAnswerSecond};
  CheckCustomInstall(ReadPathBox(edit).text, ScriptedAnswer);
  EXPECT_STR936(g_Setup.InstallDir, "C:\\checks\\cs7\\");

  // 259 characters are read whole.
  Reset();
  const std::wstring longest = L"C:\\checks\\" + std::wstring(249, L'm');
  SetWindowTextW(edit, longest.c_str());
  CheckCustomInstallEnter(ReadPathBox(edit).text, ScriptedAnswer);
  CHECK(std::strlen(g_Setup.InstallDir) == 259);
}

// The space messages, on drives of a known free space.
void CheckCommitSpace(HWND edit) {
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
      const CheckResult result = c.enter ? CheckCustomInstallEnter(ReadPathBox(edit).text, ScriptedAnswer)
                                         : CheckCustomInstall(ReadPathBox(edit).text, ScriptedAnswer);
      CHECK_THAT(ShownTexts() == c.shown,
                 std::string("space messages: ") + Utf8(*c.drive) + (c.enter ? " Enter: " : " button: ") + JoinShown());
      CHECK(result.outcome == (c.shown.empty() ? CheckOutcome::Passed : CheckOutcome::Stay));
    }
  } else {
    check::Skip("no small drives: the space messages of the custom page are not tried");
  }
}

}  // namespace

void TestCustomSequences(HWND edit) {
  check::Group("CheckCustomInstall / CheckCustomInstallEnter");
  CheckCommitTable(edit);
  CheckCommitDetails(edit);
  CheckCommitSpace(edit);
}

void TestCustomSequencesKeepingTheClient() {
  check::Group("custom sequences, client kept");
  Child client = StartSleeper(L"C:\\checks\\customclient\\velora.exe");
  if (!CHECK(IsRunning(client))) return;
  for (int enter = 0; enter < 2; ++enter) {
    Reset();
    ClearLog();
    g_answers = {kAnswerSecond};
    // The box text is never looked at: a null one would show if it were.
    const CheckResult result =
        enter ? CheckCustomInstallEnter(nullptr, ScriptedAnswer) : CheckCustomInstall(nullptr, ScriptedAnswer);
    CHECK(result.outcome == CheckOutcome::EndProgram);
    CHECK(result.exitCode == (enter ? 1 : 0));
    EXPECT_SHOWN(kClientRunningQuestion);
    EXPECT_STR936(g_Setup.InstallDir, kSentinelDir);
    CHECK(IsRunning(client));
    CHECK(LogLinesContaining(L"cancelinstall").empty());
  }
  Stop(client);
}

}  // namespace wine_checks
