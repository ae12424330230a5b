// The rules that accept or refuse an install directory, as plain data and functions: the character and drive-form
// tests, the free-space measure and threshold, the texts the wizard shows, and the order of each check sequence.
// The Win32 side (checks/install_path.cpp, checks/running_client.cpp) performs the steps with real calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include "kit/text.h"

#include "setup/exit_codes.h"
#include "setup/interface_texts.h"

// ---- Character and drive-form tests on narrow (code page 936) text ------------------------------------------------

// True when a character of the illegal set / * : ? | < > " starts at or after byte index 3 (the first three
// bytes, a drive such as C:\, are skipped). The text is walked by characters: the trail byte of a double-byte
// character is never taken for one of these, so 東 (96 7C) is not a '|'.
bool HasIllegalPathChars(const char* text);

// True when byte 1 is ':' and byte 2 is '\', as in X:\...; never reads past the terminator.
bool HasDriveForm(const char* installDir);

// ---- Whether a folder can hold the installation -------------------------------------------------------------------

// Usable for a folder that the file system can hold and the whole payload fits in; otherwise the first problem in
// this order. The text is judged as the install worker will use it: trailing blanks cut, '\' separators, no
// trailing separator. `longestEntry` is the byte length of the longest PayloadTable entry. Names are judged in a
// drive form (X:\...) or a network path (\\server\share\...) only: anything else is no install folder at all,
// and the tests for those forms refuse it.
enum class FolderVerdict {
  Usable,
  DriveRoot,    // a drive's root (X:\) or a network share's root (\\server\share): never ours alone
  TooLong,      // the longest payload path below it would need more than 259 bytes
  IllegalName,  // a component is a device name (CON, NUL, COM1...), ends with '.' or a blank, or holds a character
                // the file system forbids
};
FolderVerdict JudgeInstallFolder(const char* dir, std::size_t longestEntry);

// ---- Free space ---------------------------------------------------------------------------------------------------

constexpr float kMinFreeSpaceMiB = 22.0f;

// Free bytes as MiB the way the checks have always measured them: high half x 4096 + low half / 1048576, computed
// in floating point and rounded to a 32-bit float.
float MiBFromBytes(std::uint64_t bytes);

// Below means strictly less: a drive with exactly kMinFreeSpaceMiB free passes.
inline bool IsBelowMinFreeSpace(float mib) { return mib < kMinFreeSpaceMiB; }

// ---- Texts --------------------------------------------------------------------------------------------------------

// The messages and questions the checks put to the user are the programs' texts (setup/interface_texts.h).

// After an installation that could not write everything: that it is incomplete, what was not written (up to two
// kinds by name, more as "等"), and what to do. `failures` holds WriteFailure bits; 0 gives an empty text.
kit::WideText IncompleteInstallMessage(std::uint8_t failures);

// ---- Check sequences ----------------------------------------------------------------------------------------------

enum class CheckOutcome { Passed, Stay, EndProgram };

struct CheckResult {
  CheckOutcome outcome;
  ExitCode exitCode;  // meaningful for EndProgram only
};

enum class CheckStep : std::uint8_t {
  CloseClientWindows,       // ask, then post WM_CLOSE to the client's marked windows; "no" ends the program
  TerminateClient,          // ask, then end the client process; "no" ends the program
  RequireConsent,           // the welcome page's consent box is ticked
  CreateInstallDirFolders,  // CreateFolderPath on InstallDir widened
  ReadPathCutAtUnknown,     // path box -> InstallDir; a character code page 936 lacks would cut it: refused
  ReadPathQuestionMark,     // path box -> InstallDir; such a character becomes '?'
  RefuseIllegalChars,       // HasIllegalPathChars(InstallDir)
  RequireDrivePath,         // EnsureDrivePath(path box text)
  RequireFreeSpace,         // FreeSpaceMiB(path) not below kMinFreeSpaceMiB
  ConfirmOverwrite,         // the path exists: ask whether to install over it
  RefuseIllegalNames,       // JudgeInstallFolder(InstallDir) is not IllegalName
  RequireInstallableDir,    // JudgeInstallFolder(InstallDir) is neither DriveRoot nor TooLong, no file in the way
  TakeInstallLock,          // no other installation runs; from here on this one counts as running
};

struct CheckStepSpec {
  CheckStep step;
  const wchar_t* message;  // shown when the step refuses; the question for ConfirmOverwrite; null when silent
};

struct CheckSequence {
  const CheckStepSpec* steps;
  std::size_t count;
  ExitCode clientRefusedExitCode;  // exit code when the user keeps the running client
};

// Every sequence refuses a folder that can never hold the installation, with the message that fits: a name the file
// system cannot hold is an illegal string; a root, a path too long for the payload or a file in the way is a path
// that does not exist. Roots, lengths and files are refused before any folder is made. Its last step takes the
// install lock, so that a wizard that has only been opened never keeps another installation from running.
//
// The welcome page's one-click install. Its folder was never typed: each refusal tells the user to choose one.
inline constexpr CheckStepSpec kQuickInstallSteps[] = {
    {CheckStep::CloseClientWindows, nullptr},
    {CheckStep::RequireConsent, kConsentMissingMessage},
    {CheckStep::RefuseIllegalNames, kDefaultPathMissingMessage},
    {CheckStep::RequireInstallableDir, kDefaultPathMissingMessage},
    {CheckStep::CreateInstallDirFolders, kDefaultPathMissingMessage},
    {CheckStep::RequireFreeSpace, kSpace20MMessage},
    {CheckStep::TakeInstallLock, kAlreadyRunningMessage},
};
// The custom page's install button: characters are tested before the drive form and folder creation.
inline constexpr CheckStepSpec kCustomInstallSteps[] = {
    {CheckStep::TerminateClient, nullptr},
    {CheckStep::ReadPathCutAtUnknown, kPathMissingMessage},
    {CheckStep::RefuseIllegalChars, kIllegalCharsMessage},
    {CheckStep::RefuseIllegalNames, kIllegalCharsMessage},
    {CheckStep::RequireInstallableDir, kPathMissingMessage},
    {CheckStep::RequireDrivePath, kPathMissingMessage},
    {CheckStep::RequireFreeSpace, kSpace42MMessage},
    {CheckStep::ConfirmOverwrite, kFolderExistsQuestion},
    {CheckStep::TakeInstallLock, kAlreadyRunningMessage},
};
// The custom page's Enter key: the drive form and folder creation come before the character test, so their
// folders are made even for a path that the character test then refuses.
inline constexpr CheckStepSpec kCustomInstallEnterSteps[] = {
    {CheckStep::TerminateClient, nullptr},
    {CheckStep::ReadPathQuestionMark, kPathMissingMessage},
    {CheckStep::RequireInstallableDir, kPathMissingMessage},
    {CheckStep::RequireDrivePath, kPathMissingMessage},
    {CheckStep::RefuseIllegalChars, kIllegalCharsEnterMessage},
    {CheckStep::RefuseIllegalNames, kIllegalCharsEnterMessage},
    {CheckStep::RequireFreeSpace, kSpace22MMessage},
    {CheckStep::ConfirmOverwrite, kFolderExistsQuestion},
    {CheckStep::TakeInstallLock, kAlreadyRunningMessage},
};

inline constexpr CheckSequence kQuickInstallSequence = {kQuickInstallSteps, std::size(kQuickInstallSteps),
                                                        kExitWizardEnded};
inline constexpr CheckSequence kCustomInstallSequence = {kCustomInstallSteps, std::size(kCustomInstallSteps),
                                                         kExitWizardEnded};
inline constexpr CheckSequence kCustomInstallEnterSequence = {
    kCustomInstallEnterSteps, std::size(kCustomInstallEnterSteps), kExitClientKeptOnEnter};

// What performing one step gave: go on, stay on the page (its message has been shown), or the user kept the
// running client.
enum class StepVerdict { Pass, Stay, ClientKept };

// Runs the steps in order and stops at the first that does not pass. perform(const CheckStepSpec&) does the step,
// shows its message when it refuses, and returns a StepVerdict.
template <typename Perform>
CheckResult RunCheckSequence(const CheckSequence& sequence, Perform&& perform) {
  for (std::size_t i = 0; i < sequence.count; ++i) {
    switch (perform(sequence.steps[i])) {
      case StepVerdict::Pass:
        break;
      case StepVerdict::Stay:
        return {CheckOutcome::Stay, kExitWizardEnded};
      case StepVerdict::ClientKept:
        return {CheckOutcome::EndProgram, sequence.clientRefusedExitCode};
    }
  }
  return {CheckOutcome::Passed, kExitWizardEnded};
}
