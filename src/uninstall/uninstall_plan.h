// What the uninstaller decides, as plain data: whether the record next to it describes an installation of this
// edition, which commands it runs, which names it uses, what it removes and in which order, what its exit code and
// its closing message are. The Win32 layer (uninstall/removal.cpp) performs the plan.
//
// The install folder may be writable by users with fewer rights than the uninstaller, so nothing read from it is
// obeyed: the record only has to agree with this edition's own configuration (the same SetupConfig the setup
// program writes into it), and every name and command comes from that configuration.
#pragma once

#include <cstddef>
#include <cstdint>
#include "kit/list.h"
#include "kit/text.h"

#include "engine/path_compare.h"
#include "setup/interface_texts.h"
#include "setup/setup_config.h"

// ---- the record -------------------------------------------------------------------------------------------------

// uninstall.dat as this edition writes it: 64 + 128 + 128 bytes per uninstall command.
std::size_t ExpectedRecordSize(const SetupConfig& config);

enum class RecordState {
  Missing,  // no record next to the uninstaller: nothing is installed here
  Damaged,  // a record of another size, or a name field that is empty or has no terminator in its width
  Usable,
};

struct RecordCheck {
  RecordState state = RecordState::Missing;
  bool namesMatch = false;     // both name fields hold this edition's names
  bool commandsMatch = false;  // every command field holds this edition's command, byte for byte
};

// Judges a record's bytes; `present` is false when the file does not exist. `size` may exceed what was read only
// by being larger than the expected size, which is enough to call the record damaged.
RecordCheck CheckUninstallRecord(const std::uint8_t* bytes, std::size_t size, bool present, const SetupConfig& config);

// ---- commands ---------------------------------------------------------------------------------------------------

// Command field 0 is the channel and version tag of the installation, not a command: the uninstall report
// (field 1) carries it as its first argument. Fields 3 and 4 are the icon tool's 32-bit and 64-bit builds, of which
// the one matching the running Windows runs.
constexpr int kRecordTagField = 0;
constexpr int kIconTool32Field = 3;
constexpr int kIconTool64Field = 4;

struct UninstallCommandLine {
  kit::Text program;  // the program's full path: the install folder, '\' and the entry's first word
  kit::Text line;     // the whole command line, its program path quoted
};

// The commands to run, in record order, each with its program joined to `dir` (the install folder, backslashes, no
// trailing separator unless it is a drive root) and quoted as the setup program quotes installed commands. Empty
// when the record's commands are not this edition's: then nothing of the record runs. A command whose line does not
// fit 259 bytes is left out.
kit::List<UninstallCommandLine> BuildUninstallCommands(const SetupConfig& config, const RecordCheck& record,
                                                       const char* dir, bool on64BitWindows);

// The program file name of an uninstall command entry (up to its first blank).
kit::Text CommandProgram(const char* entry);

// ---- names ------------------------------------------------------------------------------------------------------

// The Uninstall key of this edition (below HKLM, 32-bit view), named by this edition's DisplayName. The shortcut
// files and the start-menu group come from the setup program's own plan (engine/install_plan.h), which always takes
// this edition's names.
kit::Text UninstallKeyPath(const SetupConfig& config);

// ---- files and folders ------------------------------------------------------------------------------------------

struct RemovalPlan {
  kit::List<kit::Text> files;      // payload files and the files the installation's list names, '\' separated,
                                   // relative to the install folder
  kit::Text ownFile;               // the uninstaller itself: it can go only once the original has ended
  kit::List<kit::Text> lastFiles;  // after every other file: the file list, then the record
  kit::List<kit::Text> folders;    // folders on the paths of `files`, deepest first; the install folder is not
                                   // among them and always comes last
};

// Only plain relative payload entries are used: no drive, no leading separator, no "." or ".." part, no empty part.
// `listed` are the paths of the installation's file list (engine/file_list.h), so that what earlier versions of the
// product wrote goes too; a listed path that is a payload file, the uninstaller, the list or the record is not taken
// twice, and one that is not listable is not taken at all.
RemovalPlan BuildRemovalPlan(const SetupConfig& config, const kit::List<kit::Text>& listed = kit::List<kit::Text>());

bool IsPlainRelativeEntry(const char* entry);

// "X:\" or "X:" or a share root "\\server\share[\]": never removed, however empty it becomes.
bool IsDriveRoot(const kit::WideText& dir);

// ---- outcome ----------------------------------------------------------------------------------------------------

enum UninstallExit : int {
  kExitUninstalled = 0,      // everything of the installation was removed
  kExitNothingToRemove = 1,  // no uninstall.dat next to the uninstaller; nothing removed
  kExitRecordDamaged = 2,    // uninstall.dat is not a record of this program; nothing removed
  kExitCancelled = 3,        // the user said no (to uninstalling, or to closing the running client); nothing removed
  kExitNotFinished = 4,      // the working copy could not report back; the uninstall may have stopped half way
  kExitRemarks = 16,         // removed, with the remarks below added to 16
};

enum Remark : unsigned {
  kRemarkCommandsRefused = 1,  // the record's commands were not this edition's; none of them ran
  kRemarkNamesRefused = 2,     // the record's names were not this edition's; this edition's names were used
  kRemarkLinks = 4,            // a link was found where the installation had a file or folder; it was not followed
  kRemarkNotRemoved = 8,       // something of the installation could not be removed (in use, no access)
  kRemarkAtRestart = 16,       // something in use was scheduled for removal at the next restart
  kRemarkAll = 31,
};

int ExitCodeForRemarks(unsigned remarks);

// The closing notice of the windowed mode: a headline and at most two remark lines, three lines in all.
kit::WideText FinishText(unsigned remarks);

// The texts of the windowed mode are the programs' texts (setup/interface_texts.h): kUninstallQuestion,
// kClientRunningUninstallQuestion, kNothingToRemoveText, kRecordDamagedText, kNotFinishedText, kProgressCaption.

// ---- command line -----------------------------------------------------------------------------------------------

enum class UninstallMode {
  Windowed,     // no argument: confirmation, progress, closing notice
  Silent,       // -s (or /s, any letter case): no window at all
  WorkingCopy,  // the private temporary copy, started by the uninstaller in the install folder
};

struct UninstallArgs {
  UninstallMode mode = UninstallMode::Windowed;
  bool silent = false;
  // WorkingCopy only: the handle values the original handed down, and the install folder.
  std::uint32_t reportPipe = 0;
  std::uint32_t original = 0;
  kit::WideText folder;
  bool valid = true;  // false: a working-copy line that does not parse (nothing is done then)
};

constexpr wchar_t kWorkingCopySwitch[] = L"/velora-working-copy";

UninstallArgs ParseUninstallArgs(int argc, const wchar_t* const* argv);

// The working copy's command line after its quoted program path: the switch, "s" or "w", both handle values and the
// quoted folder (a trailing backslash doubled, so that the closing quote stays a quote).
kit::WideText WorkingCopyArguments(bool silent, std::uint32_t reportPipe, std::uint32_t original,
                                   const kit::WideText& folder);
