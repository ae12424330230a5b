// The payload and the record, all or nothing: planned, written, then committed through a journal
// (engine/install_commit.h). Until the commit's last step the earlier installation stays whole and uninstallable; a
// run whose payload or record cannot be completed puts everything back.
//
//   plan     (serial)   which earlier files go (stale entries, and every file a payload file or the record replaces),
//                       which places are refused (a link on the way or at the place), which folders are made
//   prepare  (serial)   the journal written, the install folder held
//   folders  (one thread, beside the writes at the install folder's own level) the folders made, every folder
//                       that takes a file held
//   write    (per entry, any order, any thread) a payload file whose place is free is written there; one that
//                       replaces an earlier file, the record and the file list are staged whole in the private
//                       folder; the outcome is kept per entry
//   log      (serial)   what the plan refused and the writes could not do, in payload order
//   commit   (serial)   earlier files moved aside, staged files renamed into place, the list and the record last;
//                       the aside files deleted at the end. A run that cannot commit removes what it wrote.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "engine/file_ops.h"
#include "engine/install_commit.h"
#include "engine/install_job.h"
#include "engine/install_journal.h"
#include "engine/payload_view.h"
#include "kit/list.h"
#include "kit/text.h"
#include "setup/setup_config.h"

struct StagedEntry {
  kit::Text relative;       // below the install folder, '\' separators (code page 936)
  kit::WideText shownPath;  // the full path as the log shows it
  WriteOutcome outcome = {WriteStage::Done, 0};
  bool placed = false;    // the plan gives it a place (otherwise the plan refused it, or it never fit)
  bool replaces = false;  // an earlier file stands at its place and is moved aside first
  bool direct = false;    // nothing stands at its place: written there at once, not staged
};

struct PayloadRun {
  PayloadRun() = default;
  PayloadRun(const PayloadRun&) = delete;
  PayloadRun& operator=(const PayloadRun&) = delete;

  const InstallJob* job = nullptr;
  const wchar_t* wideDir = nullptr;  // the job's backslash copy without a trailing separator

  InstallCommit commit;
  bool folderReady = false;  // the private folder exists
  bool dirIsNew = false;     // this run made the install folder: nothing of anyone's can be in it yet
  bool prepared = false;     // the journal is written: files and folders may be made
  DWORD journalError = 0;    // why the journal could not be written
  // The payload's entries in table order, then the record, then the file list.
  kit::List<StagedEntry> entries;
  kit::List<JournalLine> folders;         // F steps
  kit::List<JournalLine> asides;          // M steps
  kit::List<JournalLine> removed;         // D steps: emptied stale folders where new files go
  kit::List<JournalLine> dropped;         // E steps, deepest first
  kit::List<kit::Text> emptied;           // stale folders whose every file and folder goes
  kit::List<kit::WideText> refusedLinks;  // links the stale-entry pass left alone, in the order found
  kit::List<kit::WideText> madeForDir;    // folders made for the install folder itself, outermost first
  kit::List<std::uint8_t> record;
  kit::Text fileList;
  // The journal's steps and the entry each is for (none for folder steps and stale files).
  kit::List<JournalLine> steps;
  kit::List<std::size_t> entryOf;
  kit::List<JournalLine> madeFolders;  // F steps done before the writes
};

// The index of the record's and the file list's entries.
std::size_t RecordEntry(const PayloadRun& run);
std::size_t FileListEntry(const PayloadRun& run);

// Plans the run: makes the install folder where it is missing and the private folder in it, holds the install folder
// from then on, looks at every place.
void PlanPayload(PayloadRun& run);

// Writes the journal; nothing is written when it cannot be. Done in the pause: the plan it records was made before
// the pause as well.
void PreparePayload(PayloadRun& run);

// After the pause, before anything is written: the install folder's path must still lead to the held folder (a link
// on the way can have been turned meanwhile). Every placed entry is refused when it does not.
void ConfirmHeldFolder(PayloadRun& run);

// Makes the planned folders and holds every folder a file goes into. An entry whose folder cannot be made or held is
// not written (its outcome says why). It touches only the entries below the install folder's own level, so the
// files at that level may be written meanwhile; the others wait for it (WritesInSubfolder).
void MakePayloadFolders(PayloadRun& run);
bool WritesInSubfolder(const PayloadRun& run, std::size_t index);

// Writes entry `index` whole: at its place when nothing stands there, else into the private folder; never over
// anything. Its outcome is kept in the entry. Touches nothing but that entry and its own file, so entries may be
// written in any order and at the same time. The bytes come from `view` (a payload entry) or from the run (the
// record, the list).
void StagePayloadEntry(const InstallJob& job, PayloadRun& run, const PayloadView& view, std::size_t index);

// The bytes entry `index` stages (for the order of the staging threads: largest first).
std::uint64_t StagedSize(const PayloadRun& run, const PayloadView& view, int index);

// Logs the links the stale-entry pass left alone, then every entry that was refused or could not be staged, in
// payload order.
void LogPayloadOutcomes(const PayloadRun& run);

// True when every entry was staged; then commits. False when anything could not be staged or committed: then the
// install folder is as it was before the run (a fresh installation's folders gone too), the log names the step that
// failed, and failures receives the kinds that were not written.
bool CommitPayload(PayloadRun& run, std::uint8_t& failures);
