// Accepting or refusing the install directory: the earlier installation's location, the folder the user chose, free
// space, and the three check sequences the wizard runs when the user commits. They take texts and folders, never a
// window: the wizard reads its path box and runs the folder dialog (wizard/path_box.h).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "kit/text.h"

#include "checks/ask_user.h"
#include "checks/path_rules.h"

// Free space of the volume named by the first two characters of path (a drive such as C:), counting all free
// bytes, not only those available to the current user; 0 when the drive is not valid.
float FreeSpaceMiB(const wchar_t* path);

// True when InstallDir has the drive form X:\ and every folder up to the last separator of path exists or was
// created. Folders created here stay even when a later check refuses the path.
bool EnsureDrivePath(const wchar_t* path);

// True when a file, not a folder, stands at dir or at a folder on the way to it: the installation could never make
// its folders there. dir is looked at as the install worker will use it.
bool FileStandsInTheWay(const char* dir);

// Whether dir can hold the installation at all: JudgeInstallFolder finds it usable and no file stands in the way.
bool CanHoldInstallation(const char* dir);

// True when the disk that would hold dir has room for bytesNeeded (the installation job's figure), counting the bytes
// this process may use. It is measured at the deepest folder of dir that exists, so a folder that is another disk's
// mount point counts with that disk. False when no free space can be read: a drive that does not exist, a network
// path that cannot be reached.
bool HasRoomForInstallation(const char* dir, std::uint64_t bytesNeeded);

// Takes "InstallLocation" of the product's Uninstall entry (HKLM, 32-bit view) as InstallDir. A value that is not
// a string, or whose code page 936 form needs more than 259 bytes, leaves InstallDir unchanged. True when
// InstallDir was replaced.
bool LoadPreviousInstallDir();

// The folder the user chose in the custom page's folder dialog, a separator and InstallFolderName as InstallDir.
// False, with InstallDir as it was, when the result would not fit: a shortened path would name some other folder.
// A character outside the code page becomes '?': the box then shows it, and both commits refuse it.
bool TakeBrowsedFolder(const wchar_t* folder);

// InstallDir as the path box shows it; empty when the buffer holds no terminated text.
kit::WideText InstallDirText();

// The check sequences ask and refuse through ask.
//
// The welcome page's one-click install into InstallDir unchanged.
CheckResult CheckQuickInstall(bool consentTicked, const AskUser& ask);
// The custom page's install button and Enter key, with the path box's text as the wizard read it: with room for one
// character more than the box may hold, so that a longer text is refused, never cut (null: an empty box). Both write
// InstallDir from that text first; a text that does not fit InstallDir is refused with the path-missing message and
// InstallDir stays as it was. A character that code page 936 lacks is refused the same way by the button
// (InstallDir cut before it would name a parent folder), and becomes '?' for the Enter key, which the character
// check then refuses.
CheckResult CheckCustomInstall(const wchar_t* boxText, const AskUser& ask);
CheckResult CheckCustomInstallEnter(const wchar_t* boxText, const AskUser& ask);

// How the path box text becomes narrow when a character has no code page 936 form.
enum class UnknownCharPolicy {
  CutText,       // the text ends before that character
  QuestionMark,  // the character becomes '?', the code page's default character
};

enum class PathTextFit {
  Ok,
  Cut,      // CutText policy only: out holds the text before the first character without a code page 936 form
  TooLong,  // more than cap - 1 bytes; out holds ""
};

// Converts wide text into out (cap bytes including the terminator) character by character, without best-fit
// guesses, so that a character the code page lacks never turns silently into a similar one.
PathTextFit NarrowPathText(const wchar_t* text, char* out, std::size_t cap, UnknownCharPolicy policy);
