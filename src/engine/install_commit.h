// The commit of one installation: a private folder inside the install folder where the files that replace earlier
// ones, the record and the file list are staged, the journal of engine/install_journal.h, and the steps it names,
// performed, undone or finished.
//
// Every step is one new file, one rename or one new folder inside the install folder's volume, made through
// engine/safe_remove.h: an earlier file is moved aside by a handle whose real path is the one planned; a new file is
// made only where nothing stands, in a folder held open so that it cannot be swapped for a link meanwhile, and so is
// a staged file put in place. The journal is on the disk (flushed) before anything is made, so a run that ends at any
// moment leaves either the earlier installation or the new one, or a journal from which the next run (or the
// uninstaller) restores one of them first.
#pragma once

#include <windows.h>

#include "engine/install_journal.h"
#include "kit/handles.h"
#include "kit/list.h"
#include "kit/text.h"

// The private folders are <install folder>\~velora.<8 hex digits>: a name no payload file or folder has.
constexpr wchar_t kCommitFolderPattern[] = L"~velora.*";

class InstallCommit {
 public:
  InstallCommit() = default;
  InstallCommit(const InstallCommit&) = delete;
  InstallCommit& operator=(const InstallCommit&) = delete;

  // Makes the private folder in `dir` (an existing folder; '\' separators, no trailing one), with the protected
  // DACL of CreatePrivateTempFolder, and holds `dir` as HoldFolder does until the commit ends. False when it cannot be
  // made, or when dir cannot be held or its real path read.
  bool Begin(const wchar_t* dir);

  // The full path of `name` in the private folder ("s12" -> "<dir>\~velora.XXXXXXXX\s12").
  kit::WideText PathOf(const char* name) const;
  // The full path of a relative journal path below the install folder, and the real path it must have.
  kit::WideText InstallPath(const kit::Text& relative) const;
  kit::WideText ExpectedFinal(const kit::Text& relative) const;

  // Writes the journal's steps (flushed to the disk), before any of them is done. False when it could not be written
  // whole.
  bool WriteSteps(const kit::List<JournalLine>& lines);

  // Before the new files are written: holds a folder that files go into ("" for the install folder itself) until the
  // commit ends, so that it cannot be renamed or swapped for a link meanwhile: new files are then made, and staged
  // files put in place, by their paths in it. False when it is not the folder planned (GetLastError says why).
  // MakeFolder makes the folder of an F step and holds it (0, or the system error; a real folder there already
  // counts as made): inside a held folder it is made relative to that folder's handle.
  DWORD MakeFolder(const kit::Text& relative);
  bool HoldFolder(const kit::Text& relative);
  // Whether the install folder's path still leads to the folder held since Begin. False, with ERROR_CANT_ACCESS_FILE
  // when it leads to another one (a link on the way turned elsewhere), or the system's error.
  bool LeadsToHeldFolder() const;

  // Writes "commit" and performs the steps in order, then "done" and the end: the aside files and the emptied stale
  // folders go, and the private folder. On a failed step everything done is undone in reverse order and false is
  // given back with the failed step's index and system error; the private folder goes then too.
  bool Commit(std::size_t& failedLine, DWORD& error);

  // Before the commit: the new files and folders this run made (the W and F steps in `made`) go, then the staged
  // files and the private folder; nothing else was changed.
  void Discard(const kit::List<JournalLine>& made = kit::List<JournalLine>());

 private:
  friend void RecoverInstallFolder(const wchar_t* dir, bool keepOwnFile);
  bool Kept(const JournalLine& line) const;
  bool IsHeld(const kit::WideText& folder) const;
  HANDLE HeldHandle(const kit::WideText& folder) const;
  void Hold(const kit::WideText& folder, UniqueFile handle);
  // Lets every held folder go: before folders this run made are removed again, and once every file is in place.
  void ReleaseHolds() { m_held = kit::List<HeldFolder>(); }
  void UndoMade(const kit::List<JournalLine>& made);
  bool AppendJournal(const char* text);
  // Performs one step unless it has happened already; 0, or the system error.
  DWORD RunStep(const JournalLine& line);
  // Every step in order, then "done" and the end; on a failed step everything is undone (false).
  bool RunSteps(std::size_t& failedLine, DWORD& error);
  void RollBack();
  void Finish();
  // Removes what is left in the private folder (the listed names and the journal) and the folder itself, unless an
  // aside file is still there: that one keeps the journal for the next run.
  void CleanUp();

  kit::WideText m_strDir;          // the install folder, no trailing separator
  kit::WideText m_strDirFinal;     // its real path
  kit::WideText m_strFolder;       // the private folder, no trailing separator
  kit::WideText m_strFolderFinal;  // its real path
  UniqueFile m_journal;
  Journal m_plan;
  // The folders held until the commit ends.
  struct HeldFolder {
    kit::WideText path;
    UniqueFile handle;
  };
  kit::List<HeldFolder> m_held;
  // The running program's own file, when it lies in the install folder (the uninstaller's): never moved, removed
  // or replaced by a recovery, since a running program's file cannot be deleted.
  kit::WideText m_strKeep;
};

// Finishes or undoes what a killed run left in `dir`: every private folder there with a journal this program can act
// on, before anything else is done in that folder. The setup program calls it first, and so does the uninstaller.
// A run killed during its commit is completed (its files were all staged whole before the commit began), or put
// back where a step cannot be done: then, and in every case, the folder holds the earlier installation or the new one.
// keepOwnFile: the calling program runs from that folder (the uninstaller); its own file stays as it is, whichever
// version it is, and the staged file for its place is thrown away.
void RecoverInstallFolder(const wchar_t* dir, bool keepOwnFile = false);
