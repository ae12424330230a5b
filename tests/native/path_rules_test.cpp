/*
 * Tests the rules that accept or refuse an install folder, the free-space limit, the message texts
 * and the order in which the check sequences apply their steps. The path and space rules are
 * driven by tables, one row for each case. The sequence tests hand a ScriptedChecks to
 * RunCheckSequence through RunScripted: the steps chosen to refuse do so, the others pass, and the
 * steps done and messages shown are recorded for comparison. Shown messages are compared as
 * pointers, so an expectation has to name the same constant as the step, not an equal text.
 */
#include "checks/path_rules.h"
#include "tests/native/kit_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "setup/setup_config.h"

namespace {

// ---- HasIllegalPathChars ------------------------------------------------------------------------------------------

struct TextCase {
  // Holds code page 936 bytes, in some rows with a lone lead byte, so a row need not be valid
  // text.
  const char* text;
  bool expected;
};

// A class of its own, because a table is tied to its fixture: sharing one with DriveForm, which
// also takes TextCase, would run each table through both tests.
class IllegalChars : public testing::TestWithParam<TextCase> {};

// The scan has to go by characters, not bytes. In "C:\" 96 7C '|' the pair at indexes 3 and 4 is
// one character and the '|' at index 5 is the one found. In "ab" 96 7C the pair starts at index 2,
// so a scan that began blindly at index 3 would take its trail byte for '|'.
TEST_P(IllegalChars, ScansCharactersFromTheFourthByte) {
  EXPECT_EQ(HasIllegalPathChars(GetParam().text), GetParam().expected) << GetParam().text;
}

// 禱 is B6 5C and 東 is 96 7C: their trail bytes equal '\' and '|'.
INSTANTIATE_TEST_SUITE_P(
    Table, IllegalChars,
    testing::Values(
        // Each of the eight at index 3 and later.
        TextCase{"C:\\/", true}, TextCase{"C:\\*", true}, TextCase{"C:\\:", true}, TextCase{"C:\\?", true},
        TextCase{"C:\\|", true}, TextCase{"C:\\<", true}, TextCase{"C:\\>", true}, TextCase{"C:\\\"", true},
        TextCase{"D:\\Games\\?x", true}, TextCase{"C:\\a\\b:c", true}, TextCase{"C:\\Program Files\\v|", true},
        // The first three bytes are never looked at: the drive's colon, or anything else there.
        TextCase{"C:\\Program Files\\velora_ds", false}, TextCase{"?:\\abc", false}, TextCase{"|||abc", false},
        TextCase{"C:/abc", false}, TextCase{"|||a|", true},
        // Backslashes and blanks are allowed; a network path is refused only for a later illegal character.
        TextCase{"C:\\a\\b\\", false}, TextCase{"\\\\server\\share\\dir", false},
        TextCase{"\\\\server\\share\\a?b", true},
        // Short texts.
        TextCase{"", false}, TextCase{"C", false}, TextCase{"C:", false}, TextCase{"C:\\", false},
        // Trail bytes are not characters: 禱 and 東 in a folder name, and a double-byte character whose trail
        // byte lies at index 3 exactly.
        TextCase{"C:\\\xB6\x5C", false}, TextCase{"C:\\\x96\x7C", false}, TextCase{"C:\\\x96\x7C\\\xB6\x5Cx", false},
        TextCase{"ab\x96\x7C", false}, TextCase{"C:\\\x96\x7C|", true},
        // A lead byte at the end, or before a byte that cannot be a trail byte, hides nothing.
        TextCase{"C:\\a\x96", false}, TextCase{"C:\\\x81?", true}, TextCase{"C:\\\x81:", true}));

// ---- HasDriveForm -------------------------------------------------------------------------------------------------

class DriveForm : public testing::TestWithParam<TextCase> {};

// Only the bytes at indexes 1 and 2 decide in these rows. "C" and "C:" end before both are there,
// so the test has to stop at the terminator, and ":\x" fails because its colon is at index 0.
TEST_P(DriveForm, NeedsColonThenBackslash) {
  EXPECT_EQ(HasDriveForm(GetParam().text), GetParam().expected) << GetParam().text;
}

// "C:/x" is refused here although JudgeInstallFolder accepts forward slashes, and so is a network
// path. The two functions answer different questions and neither replaces the other.
INSTANTIATE_TEST_SUITE_P(Table, DriveForm,
                         testing::Values(TextCase{"C:\\", true}, TextCase{"D:\\Games\\velora_ds", true},
                                         TextCase{"z:\\x", true}, TextCase{"C:", false}, TextCase{"C:/x", false},
                                         TextCase{"C", false}, TextCase{"", false}, TextCase{"C;\\x", false},
                                         TextCase{"\\\\server\\share", false}, TextCase{"Games\\x", false},
                                         TextCase{":\\x", false}));

// ---- JudgeInstallFolder --------------------------------------------------------------------------------------------

struct FolderCase {
  // A std::string, unlike TextCase's pointer, because some rows are built by concatenation, such
  // as kLongest + "b".
  std::string dir;
  FolderVerdict expected;
};

class InstallFolder : public testing::TestWithParam<FolderCase> {};

// The sample payload's longest entry, config/skin/default/notice_pic2.png.
constexpr std::size_t kLongestEntry = 35;

// The folder, a separator and the longest entry together may take 259 bytes, which is MAX_PATH
// without its terminator. kLongest + "b" needs 224 + 1 + 35 = 260 and is too long, while kLongest
// + "\" passes because the separator it ends with is not counted twice. kLongest + "\CON" needs
// 227 + 1 + 35 = 263 and gives TooLong rather than IllegalName, which shows that length is judged
// first.
TEST_P(InstallFolder, JudgesTheFolderAsTheWorkerUsesIt) {
  EXPECT_EQ(JudgeInstallFolder(GetParam().dir.c_str(), kLongestEntry), GetParam().expected) << GetParam().dir;
}

// 223 bytes + '\' + 35 = 259: the longest folder the payload fits below.
const std::string kLongest = "C:\\" + std::string(220, 'a');

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, InstallFolder,
    testing::Values(
        FolderCase{"C:\\Program Files (x86)\\velora_ds", FolderVerdict::Usable},
        FolderCase{"D:\\Games\\Velora\\", FolderVerdict::Usable},
        FolderCase{"C:/Fwd/Slash", FolderVerdict::Usable},
        FolderCase{"C:\\Trail  ", FolderVerdict::Usable},             // trailing blanks are cut first
        FolderCase{"C:\\a\\\\b", FolderVerdict::Usable},              // an empty component names nothing
        FolderCase{"C:\\.hidden", FolderVerdict::Usable},
        FolderCase{"\\\\server\\share\\x", FolderVerdict::Usable},
        // Device names only as whole names, with any extension, in any letter case.
        FolderCase{"C:\\CONSOLE", FolderVerdict::Usable}, FolderCase{"C:\\COM10", FolderVerdict::Usable},
        FolderCase{"C:\\xnul", FolderVerdict::Usable},
        FolderCase{"C:\\CON", FolderVerdict::IllegalName}, FolderCase{"C:\\con\\x", FolderVerdict::IllegalName},
        FolderCase{"C:\\x\\Nul.txt", FolderVerdict::IllegalName}, FolderCase{"C:\\AUX .log", FolderVerdict::IllegalName},
        FolderCase{"C:\\prn", FolderVerdict::IllegalName}, FolderCase{"C:\\COM1", FolderVerdict::IllegalName},
        FolderCase{"C:\\lpt9", FolderVerdict::IllegalName}, FolderCase{"C:\\CONOUT$", FolderVerdict::IllegalName},
        // A name ending with a dot or a blank, "." and "..".
        FolderCase{"C:\\a.", FolderVerdict::IllegalName}, FolderCase{"C:\\a.\\b", FolderVerdict::IllegalName},
        FolderCase{"C:\\a \\b", FolderVerdict::IllegalName}, FolderCase{"C:\\a\\..\\b", FolderVerdict::IllegalName},
        FolderCase{"C:\\.", FolderVerdict::IllegalName},
        // Characters the file system forbids, control characters included; never a trail byte.
        FolderCase{"C:\\a<b", FolderVerdict::IllegalName}, FolderCase{"C:\\a:b", FolderVerdict::IllegalName},
        FolderCase{"C:\\a?b", FolderVerdict::IllegalName}, FolderCase{"C:\\a|b", FolderVerdict::IllegalName},
        FolderCase{"C:\\a\x01" "b", FolderVerdict::IllegalName}, FolderCase{"\\\\s\\share\\a*b", FolderVerdict::IllegalName},
        FolderCase{"C:\\\xB6\x5C", FolderVerdict::Usable}, FolderCase{"C:\\\xB6\x5C\\x", FolderVerdict::Usable},
        FolderCase{"C:\\\x96\x7C", FolderVerdict::Usable},
        // Roots: a drive's, a share's, with or without separators and blanks.
        FolderCase{"C:", FolderVerdict::DriveRoot}, FolderCase{"C:\\", FolderVerdict::DriveRoot},
        FolderCase{"D:\\\\", FolderVerdict::DriveRoot}, FolderCase{"C:\\ ", FolderVerdict::DriveRoot},
        FolderCase{"C:/", FolderVerdict::DriveRoot}, FolderCase{"\\\\server\\share", FolderVerdict::DriveRoot},
        FolderCase{"\\\\server\\share\\", FolderVerdict::DriveRoot}, FolderCase{"\\\\server", FolderVerdict::DriveRoot},
        // The longest payload path must fit in 259 bytes; length is judged before names.
        FolderCase{kLongest, FolderVerdict::Usable}, FolderCase{kLongest + "b", FolderVerdict::TooLong},
        FolderCase{kLongest + "\\", FolderVerdict::Usable}, FolderCase{kLongest + "\\CON", FolderVerdict::TooLong},
        FolderCase{"C:\\" + std::string(110, '\xD7') + "a", FolderVerdict::Usable},  // 110 double-byte characters
        FolderCase{std::string(300, 'x'), FolderVerdict::TooLong},
        // Not a drive form or a network path: left to the tests of those forms.
        FolderCase{" C:\\Lead", FolderVerdict::Usable}, FolderCase{"Games\\x", FolderVerdict::Usable},
        FolderCase{"C:x", FolderVerdict::Usable}));
// clang-format on

// ---- Free space ---------------------------------------------------------------------------------------------------

constexpr std::uint64_t kMiB = 1048576;

struct SpaceCase {
  // One byte count drives both expectations: the converted figure and the verdict on that figure.
  std::uint64_t bytes;
  float mib;
  bool below;
};

class FreeSpace : public testing::TestWithParam<SpaceCase> {};

// The limit is tested on the rounded float, not on the byte count. 22 MiB less one byte lies 2^-20
// below 22, exactly halfway to the next lower float, and the tie goes to the even neighbour,
// 22.0f. That is not below the limit, so it passes.
TEST_P(FreeSpace, MeasuresMiBAndComparesStrictly) {
  const SpaceCase& c = GetParam();
  // Exact comparison of floats is sound here because each expected value is either a float that
  // holds its figure exactly or the same quotient rounded once to float.
  EXPECT_EQ(MiBFromBytes(c.bytes), c.mib) << c.bytes;
  EXPECT_EQ(IsBelowMinFreeSpace(MiBFromBytes(c.bytes)), c.below) << c.bytes;
}

// The rows around 2^32 catch a conversion that loses or misplaces the high half: 2^32 + 1.5 MiB
// has to give 4096 + 1.5 = 4097.5.
INSTANTIATE_TEST_SUITE_P(
    Table, FreeSpace,
    testing::Values(SpaceCase{0, 0.0f, true}, SpaceCase{kMiB, 1.0f, true},
                    // Exactly 22 MiB passes; 21.99 MiB does not.
                    SpaceCase{22 * kMiB, 22.0f, false},
                    SpaceCase{23058186, static_cast<float>(23058186.0 / kMiB), true},
                    // One byte short of 22 MiB rounds to 22.0f in a 32-bit float and passes.
                    SpaceCase{22 * kMiB - 1, 22.0f, false}, SpaceCase{30 * kMiB, 30.0f, false},
                    // Across the 32-bit halves.
                    SpaceCase{0xFFFFFFFFull, 4096.0f, false}, SpaceCase{0x100000000ull, 4096.0f, false},
                    SpaceCase{0x100000000ull + 3 * kMiB / 2, 4097.5f, false},
                    // The largest count: 2^44 MiB as a float, no overflow.
                    SpaceCase{std::numeric_limits<std::uint64_t>::max(), 17592186044416.0f, false}));

TEST(FreeSpace, TwentyOnePointNineNineMiBStaysBelowAfterRounding) {
  // 23058186 is 10486 bytes short of 22 MiB, about 0.01 MiB. Floats near 22 are about 0.000002
  // apart, so rounding cannot lift this value to the limit.
  EXPECT_LT(MiBFromBytes(23058186), kMinFreeSpaceMiB);
  EXPECT_NEAR(MiBFromBytes(23058186), 21.99f, 0.0001f);
}

// ---- Texts --------------------------------------------------------------------------------------------------------

std::wstring LastLine(const wchar_t* text) {
  const std::wstring s(text);
  // Without a line break rfind() returns npos, and npos + 1 wraps to 0, so the whole text is
  // returned.
  return s.substr(s.rfind(L'\n') + 1);
}

TEST(Texts, BothIllegalCharacterMessagesListTheSetAndDifferInOneCharacter) {
  // The backslash is missing from the listed set because HasIllegalPathChars allows it; the eight
  // characters shown are the eight that it refuses.
  EXPECT_EQ(LastLine(kIllegalCharsMessage), L"/ : * ? \" < > |");
  EXPECT_EQ(LastLine(kIllegalCharsEnterMessage), L"/ : * ? \" < > |");
  const std::wstring button(kIllegalCharsMessage);
  const std::wstring enter(kIllegalCharsEnterMessage);
  // Must hold before the loop below, which indexes both texts with the length of one.
  ASSERT_EQ(button.size(), enter.size());
  std::vector<std::size_t> differing;
  for (std::size_t i = 0; i < button.size(); ++i) {
    if (button[i] != enter[i]) differing.push_back(i);
  }
  // An ASSERT, since differing[0] is read next and does not exist if the texts are equal.
  ASSERT_EQ(differing.size(), 1u);
  EXPECT_EQ(button[differing[0]], L'以');
  EXPECT_EQ(enter[differing[0]], L'一');
}

TEST(Texts, IncompleteInstallationNamesUpToTwoKinds) {
  struct {
    // A set of flags, one for each kind of thing that was not written; rows combine them with |.
    std::uint8_t failures;
    const wchar_t* expected;
  } cases[] = {
      {0, L""},
      {kPayloadNotWritten, L"Velora安装未完成\n程序文件未能写入\n请重新运行安装程序"},
      {kRegistryNotWritten, L"Velora安装未完成\n注册表项未能写入\n请重新运行安装程序"},
      {kRecordNotWritten | kShortcutNotWritten, L"Velora安装未完成\n卸载信息和快捷方式未能写入\n请重新运行安装程序"},
      {kPayloadNotWritten | kShortcutNotWritten | kRegistryNotWritten,
       L"Velora安装未完成\n程序文件、快捷方式等未能写入\n请重新运行安装程序"},
      {0xFF, L"Velora安装未完成\n程序文件、卸载信息等未能写入\n请重新运行安装程序"},
  };
  // One kind is named alone, two are joined by 和, and from three on the first two are followed by
  // 等. The order is fixed: program files, uninstall record, shortcut, registry. So payload,
  // shortcut and registry together name the first two, and 0xFF names the payload and the record.
  // No failure gives an empty text. The cast to int makes a failing row print a number instead of
  // a character.
  for (const auto& c : cases) EXPECT_EQ(IncompleteInstallMessage(c.failures), c.expected) << int{c.failures};
}

TEST(Texts, SpaceMessagesDifferOnlyInTheFigure) {
  const std::wstring m20(kSpace20MMessage), m42(kSpace42MMessage), m22(kSpace22MMessage);
  // The tail is six characters: two digits, M and 的空间. Cutting it from each text leaves the part
  // that has to be equal in all three.
  EXPECT_EQ(m20.substr(m20.size() - 6), L"20M的空间");
  EXPECT_EQ(m42.substr(m42.size() - 6), L"42M的空间");
  EXPECT_EQ(m22.substr(m22.size() - 6), L"22M的空间");
  EXPECT_EQ(m20.substr(0, m20.size() - 6), m42.substr(0, m42.size() - 6));
  EXPECT_EQ(m20.substr(0, m20.size() - 6), m22.substr(0, m22.size() - 6));
}

// ---- Check sequences ----------------------------------------------------------------------------------------------

// Performs steps from a list of those that refuse, recording what was done and shown, as the Win32 runner would.
struct ScriptedChecks {
  // Empty by default, which makes each step pass.
  std::set<CheckStep> refusing;
  // Includes the step that refused, as its last element, because a step is recorded before its
  // verdict is chosen.
  std::vector<CheckStep> performed;
  // Holds messages only of steps that answered Stay; a client step that refuses adds nothing here.
  std::vector<const wchar_t*> shown;

  // Stands in for the code that would carry out a step. A step outside the refusing set passes.
  // The two steps that deal with a running client refuse with ClientKept, which ends the program
  // without a message; any other refuses with Stay and has the message from its own spec recorded.
  StepVerdict operator()(const CheckStepSpec& checkStep) {
    performed.push_back(checkStep.step);
    if (refusing.count(checkStep.step) == 0) return StepVerdict::Pass;
    if (checkStep.step == CheckStep::CloseClientWindows || checkStep.step == CheckStep::TerminateClient) {
      return StepVerdict::ClientKept;
    }
    shown.push_back(checkStep.message);
    return StepVerdict::Stay;
  }
};

// The lambda holds checks by reference, so the recordings end up in the caller's object even if
// the callable itself is copied on the way.
CheckResult RunScripted(const CheckSequence& sequence, ScriptedChecks& checks) {
  return RunCheckSequence(sequence, [&](const CheckStepSpec& checkStep) { return checks(checkStep); });
}

struct RefusedClientCase {
  const CheckSequence* sequence;
  CheckStep clientStep;
  // Differs by sequence, not by step: both custom sequences refuse at TerminateClient, yet the
  // button one ends with 0 and the Enter one with 1.
  int exitCode;
};

TEST(CheckSequences, KeepingTheClientEndsTheProgramBeforeAnythingElse) {
  for (const RefusedClientCase& c : {RefusedClientCase{&kQuickInstallSequence, CheckStep::CloseClientWindows, 0},
                                     RefusedClientCase{&kCustomInstallSequence, CheckStep::TerminateClient, 0},
                                     RefusedClientCase{&kCustomInstallEnterSequence, CheckStep::TerminateClient, 1}}) {
    ScriptedChecks checks;
    checks.refusing = {c.clientStep};
    const CheckResult result = RunScripted(*c.sequence, checks);
    EXPECT_EQ(result.outcome, CheckOutcome::EndProgram);
    EXPECT_EQ(result.exitCode, c.exitCode);
    // Performing nothing but the client step proves that it comes first in its sequence; a step
    // placed ahead of it would appear in this list.
    EXPECT_EQ(checks.performed, std::vector<CheckStep>{c.clientStep});
    EXPECT_TRUE(checks.shown.empty());
  }
}

TEST(CheckSequences, APathFailingBothTestsGetsTheMessageOfTheFirstInItsSequence) {
  // Button: characters first, so no folder is created for the path.
  ScriptedChecks button;
  // Both steps are set to refuse, so the message that appears tells which of them the sequence
  // reaches first.
  button.refusing = {CheckStep::RefuseIllegalChars, CheckStep::RequireDrivePath};
  EXPECT_EQ(RunScripted(kCustomInstallSequence, button).outcome, CheckOutcome::Stay);
  EXPECT_EQ(button.shown, std::vector<const wchar_t*>{kIllegalCharsMessage});
  // The run ends at the third step. RequireDrivePath, the step that would make the folders, is not
  // performed although it is set to refuse as well.
  EXPECT_EQ(button.performed, (std::vector<CheckStep>{CheckStep::TerminateClient, CheckStep::ReadPathCutAtUnknown,
                                                      CheckStep::RefuseIllegalChars}));
  // Enter: the drive form and folder creation first.
  ScriptedChecks enter;
  // The same two refusals as for the button, so a different message can only come from the
  // different order of steps.
  enter.refusing = button.refusing;
  EXPECT_EQ(RunScripted(kCustomInstallEnterSequence, enter).outcome, CheckOutcome::Stay);
  EXPECT_EQ(enter.shown, std::vector<const wchar_t*>{kPathMissingMessage});
}

TEST(CheckSequences, EnterCreatesTheFoldersBeforeRefusingTheCharacters) {
  ScriptedChecks enter;
  enter.refusing = {CheckStep::RefuseIllegalChars};
  EXPECT_EQ(RunScripted(kCustomInstallEnterSequence, enter).outcome, CheckOutcome::Stay);
  // RequireDrivePath passes and makes the folders before the characters are tested, so here a
  // refused path can leave folders behind. Moving either step changes that and fails this list.
  EXPECT_EQ(enter.performed, (std::vector<CheckStep>{CheckStep::TerminateClient, CheckStep::ReadPathQuestionMark,
                                                     CheckStep::RequireInstallableDir, CheckStep::RequireDrivePath,
                                                     CheckStep::RefuseIllegalChars}));
  EXPECT_EQ(enter.shown, std::vector<const wchar_t*>{kIllegalCharsEnterMessage});
}

struct UnusableFolderCase {
  const CheckSequence* sequence;
  CheckStep refusing;
  const wchar_t* message;
  bool foldersMade;  // whether the step that creates folders ran before the refusal
};

TEST(CheckSequences, AFolderThatCanNeverHoldTheInstallationGetsTheFittingMessage) {
  // clang-format off
  const UnusableFolderCase cases[] = {
      // A root, a path too long for the payload, a file in the way: refused before any folder is made.
      {&kQuickInstallSequence,       CheckStep::RequireInstallableDir, kDefaultPathMissingMessage, false},
      {&kCustomInstallSequence,      CheckStep::RequireInstallableDir, kPathMissingMessage,        false},
      {&kCustomInstallEnterSequence, CheckStep::RequireInstallableDir, kPathMissingMessage,        false},
      // A name the file system cannot hold is an illegal string, tested where each sequence tests characters.
      {&kQuickInstallSequence,       CheckStep::RefuseIllegalNames,    kDefaultPathMissingMessage, false},
      {&kCustomInstallSequence,      CheckStep::RefuseIllegalNames,    kIllegalCharsMessage,       false},
      {&kCustomInstallEnterSequence, CheckStep::RefuseIllegalNames,    kIllegalCharsEnterMessage,  true},
  };
  // clang-format on
  for (const UnusableFolderCase& c : cases) {
    ScriptedChecks checks;
    checks.refusing = {c.refusing};
    EXPECT_EQ(RunScripted(*c.sequence, checks).outcome, CheckOutcome::Stay);
    EXPECT_EQ(checks.shown, std::vector<const wchar_t*>{c.message});
    // The refusing step being the last one performed shows that the sequence stopped there and ran
    // nothing after it.
    EXPECT_EQ(checks.performed.back(), c.refusing);
    // Two different steps can create folders: RequireDrivePath in the custom sequences and
    // CreateInstallDirFolders in the quick one. Counting both lets one expression serve all rows.
    // Neither is the refusing step in this table, so finding one means that it ran and passed.
    const bool made =
        std::count(checks.performed.begin(), checks.performed.end(), CheckStep::RequireDrivePath) +
            std::count(checks.performed.begin(), checks.performed.end(), CheckStep::CreateInstallDirFolders) >
        0;
    EXPECT_EQ(made, c.foldersMade);
  }
}

TEST(CheckSequences, AnotherInstallationRunningRefusesOnlyAfterEveryOtherCheck) {
  for (const CheckSequence* sequence :
       {&kQuickInstallSequence, &kCustomInstallSequence, &kCustomInstallEnterSequence}) {
    ScriptedChecks checks;
    checks.refusing = {CheckStep::TakeInstallLock};
    EXPECT_EQ(RunScripted(*sequence, checks).outcome, CheckOutcome::Stay);
    // As many steps as the sequence holds were performed, and the run stopped at the lock, so the
    // lock must be the last step. Placed earlier, it would cut the list short.
    EXPECT_EQ(checks.performed.size(), sequence->count);
    EXPECT_EQ(checks.shown, std::vector<const wchar_t*>{kAlreadyRunningMessage});
  }
}

struct SpaceMessageCase {
  const CheckSequence* sequence;
  const wchar_t* message;
};

TEST(CheckSequences, EachSequenceNamesItsOwnFigureForTooLittleSpace) {
  for (const SpaceMessageCase& c : {SpaceMessageCase{&kQuickInstallSequence, kSpace20MMessage},
                                    SpaceMessageCase{&kCustomInstallSequence, kSpace42MMessage},
                                    SpaceMessageCase{&kCustomInstallEnterSequence, kSpace22MMessage}}) {
    ScriptedChecks checks;
    checks.refusing = {CheckStep::RequireFreeSpace};
    EXPECT_EQ(RunScripted(*c.sequence, checks).outcome, CheckOutcome::Stay);
    // The same step refuses in all three sequences; only the message carried by its spec differs,
    // so the figure is a matter of each step table.
    EXPECT_EQ(checks.shown, std::vector<const wchar_t*>{c.message});
    EXPECT_EQ(checks.performed.back(), CheckStep::RequireFreeSpace);
  }
}

TEST(CheckSequences, QuickInstallAsksForConsentBeforeCreatingFolders) {
  ScriptedChecks checks;
  // With both refusing, the consent message shows that consent is asked first.
  checks.refusing = {CheckStep::RequireConsent, CheckStep::CreateInstallDirFolders};
  EXPECT_EQ(RunScripted(kQuickInstallSequence, checks).outcome, CheckOutcome::Stay);
  EXPECT_EQ(checks.shown, std::vector<const wchar_t*>{kConsentMissingMessage});
  // A fresh object, because the message recorded by the first run would otherwise still be in
  // shown.
  checks = ScriptedChecks{};
  // Now consent passes and folder creation alone refuses. This proves that the sequence has that
  // step and reaches it; without it, the first half would also hold for a sequence that never
  // creates folders.
  checks.refusing = {CheckStep::CreateInstallDirFolders};
  EXPECT_EQ(RunScripted(kQuickInstallSequence, checks).outcome, CheckOutcome::Stay);
  EXPECT_EQ(checks.shown, std::vector<const wchar_t*>{kDefaultPathMissingMessage});
}

TEST(CheckSequences, EveryStepPassingPassesWithTheOverwriteQuestionLastButTheLock) {
  for (const CheckSequence* sequence :
       {&kQuickInstallSequence, &kCustomInstallSequence, &kCustomInstallEnterSequence}) {
    // Nothing is set to refuse, so the run has to go through the whole sequence.
    ScriptedChecks checks;
    const CheckResult result = RunScripted(*sequence, checks);
    EXPECT_EQ(result.outcome, CheckOutcome::Passed);
    EXPECT_EQ(checks.performed.size(), sequence->count);
    EXPECT_TRUE(checks.shown.empty());
    EXPECT_EQ(checks.performed.back(), CheckStep::TakeInstallLock);
  }
  // The lock is the last element, at size - 1, so the overwrite question belongs at size - 2. Only
  // the two custom step tables are tested for it. A new step must go before the question, or this
  // fails.
  EXPECT_EQ(kCustomInstallSteps[std::size(kCustomInstallSteps) - 2].message, kFolderExistsQuestion);
  EXPECT_EQ(kCustomInstallEnterSteps[std::size(kCustomInstallEnterSteps) - 2].message, kFolderExistsQuestion);
}

}  // namespace
