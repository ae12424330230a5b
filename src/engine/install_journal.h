// The journal of one installation: the text that lets a run killed half-way be finished or undone by the next one.
//
// An installation writes this journal into a private folder inside the install folder before it makes anything
// else there: what it will do, one step a line. A file whose place is free is written there at once (W); a file that
// replaces an earlier one is staged in the private folder and renamed into place by the commit (M, then P), as are
// the record and the file list. The folders the new files need are made before the writes (F). Then "commit" is
// written, once every file is written whole, before the commit's first step, and "done" after its last. Every step is
// one write, one rename or one new folder, and whether it happened can be seen on the disk (a staged or aside file is
// in the private folder before its step and gone after it), so the journal needs no line per step: a reader knows
// from "commit" and "done" alone whether to undo the run (its new files and folders go, the staging is thrown away),
// complete the commit or finish it.
//
// Text: code page 936, CR LF, first line "VeloraJournal 1", then
//   F <path>         a folder the run makes (none was there when the run planned)
//   W <path>         a new file written at its place, where nothing stood when the run planned
//   M <name> <path>  an earlier file moved aside into the private folder as <name>
//   S <name> <path>  the same for a stale file no new file replaces: where it cannot be moved, it stays
//   D <path>         a stale folder, emptied by the S steps, removed because a new file takes its place
//   P <name> <path>  the staged file <name> put in place at <path>
//   E <path>         a folder the earlier installation's stale entries leave, removed at the end when empty
//   commit
//   done
// <name> is 's' or 'a' and 1 to 5 digits; <path> is a plain relative path below the install folder with '\'.
#pragma once

#include <cstddef>

#include "kit/list.h"
#include "kit/text.h"

enum class JournalStep : char {
  MakeFolder = 'F',
  WriteNew = 'W',
  MoveAside = 'M',
  MoveStale = 'S',
  RemoveFolder = 'D',
  Place = 'P',
  DropFolder = 'E',
};

struct JournalLine {
  JournalStep step;
  kit::Text name;  // in the private folder: M, S and P only
  kit::Text path;  // relative to the install folder, '\' separators
};

struct Journal {
  kit::List<JournalLine> lines;
  bool committing = false;  // "commit" was written: the install folder may have changed
  bool done = false;        // "done" was written: every step happened
};

constexpr char kJournalHeader[] = "VeloraJournal 1";
constexpr char kJournalCommitLine[] = "commit\r\n";
constexpr char kJournalDoneLine[] = "done\r\n";

// A path below the install folder that a journal may name: the file list's rule (IsListablePath), so that
// whatever the commit puts in place can be listed and whatever a list names can be moved aside.
bool IsPlainRelativePath(const char* path, std::size_t length);

// A name of the private folder: 's' or 'a' followed by 1 to 5 digits.
bool IsJournalName(const char* name, std::size_t length);

// The journal's text up to and without "commit": the header and one line per step. Lines whose name or path is not
// valid are left out (the caller never makes them; a reader would refuse the whole journal for one).
kit::Text BuildJournal(const kit::List<JournalLine>& lines);

// Reads a journal. False when the text is not one: no header, or a line that is none of the above (then nothing
// may be done from it). A last line without its CR LF was cut off by the end of the run and counts as unwritten; a
// text without one whole line is an empty journal (the run ended before it was written).
bool ParseJournal(const char* text, std::size_t size, Journal& journal);

enum class Recovery {
  Leave,     // not a journal this program can act on: the private folder stays as it is
  Discard,   // killed before "commit": the new files and folders it made go, and the staged files
  Complete,  // killed during the commit: the steps that did not happen are done (undone all where one cannot be)
  Finish,    // killed after "done": the aside files and the emptied stale folders go
};
Recovery DecideRecovery(bool parsed, const Journal& journal);
