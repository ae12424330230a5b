#include "engine/install_payload.h"

#include <shlwapi.h>

#include <cstring>

#include "engine/file_list.h"
#include "engine/file_list_io.h"
#include "engine/install_log.h"
#include "engine/install_plan.h"
#include "engine/path_compare.h"
#include "engine/safe_remove.h"
#include "engine/stale_entries.h"
#include "engine/worker_paths.h"
#include "kit/cp936.h"
#include "resources/resource.h"

namespace {

kit::Text StagedName(std::size_t index) { return kit::Text("s") + kit::Decimal<char>(index); }

kit::WideText Under(const wchar_t* dir, const kit::Text& relative) {
  return kit::WideText(dir) + L"\\" + Widen936(relative);
}

// Stale files exist only where this product was installed before: a folder that holds its record or its client. In
// any other folder the listed names (data/, log/, tmp/...) belong to someone else.
bool HoldsEarlierInstallation(const PayloadRun& run) {
  for (const char* mark : kEarlierInstallationMarks) {
    const DWORD attributes = GetFileAttributesW(Under(run.wideDir, mark).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
      return true;
    }
  }
  return false;
}

bool Listed(const kit::List<kit::Text>& paths, const kit::Text& relative) {
  for (const kit::Text& path : paths) {
    if (SameRelativePath(path.c_str(), relative.c_str())) return true;
  }
  return false;
}

void AddAside(PayloadRun& run, JournalStep step, const kit::Text& relative) {
  for (JournalLine& line : run.asides) {
    if (!SameRelativePath(line.path.c_str(), relative.c_str())) continue;
    // A stale file that a new one replaces must go for the commit to go on.
    if (step == JournalStep::MoveAside) line.step = step;
    return;
  }
  run.asides.push_back({step, kit::Text("a") + kit::Decimal<char>(run.asides.size()), relative});
}

void RefuseLink(PayloadRun& run, const kit::WideText& path) {
  for (const kit::WideText& known : run.refusedLinks) {
    if (SamePath(known, path)) return;
  }
  run.refusedLinks.push_back(path);
}

// The files of a stale folder that go (moved aside, deleted once the commit is done), its sub-folders walked first;
// every folder is removed at the end only when it is empty then. A link anywhere is left alone and reported. True
// when everything in the folder goes (it is then listed as emptied).
bool PlanStaleFolder(PayloadRun& run, const kit::Text& folder, bool haveList, const kit::List<kit::Text>& names) {
  kit::List<kit::Text> children;
  bool keepsSomething = false;  // a child that is not looked at stays, and so does the folder
  {
    WIN32_FIND_DATAW entry;
    UniqueFind search(FindFirstFileW((Under(run.wideDir, folder) + L"\\*").c_str(), &entry));
    if (!search) return false;
    do {
      if (std::wcscmp(entry.cFileName, L".") == 0 || std::wcscmp(entry.cFileName, L"..") == 0) continue;
      char name[kPathBytes];
      // A name code page 936 cannot hold was not written by this program, and a path too long names nothing of ours.
      const bool ours = Narrow936(entry.cFileName, name, sizeof name) == NarrowOutcome::Ok;
      const kit::Text child = ours ? folder + "\\" + name : kit::Text();
      if (!ours || !IsListablePath(child.c_str(), child.size())) {
        keepsSomething = true;
        continue;
      }
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        RefuseLink(run, Under(run.wideDir, child));
        keepsSomething = true;
        continue;
      }
      children.push_back(child);
    } while (FindNextFileW(search.get(), &entry));
  }
  bool allGo = !keepsSomething;
  for (const kit::Text& child : children) {
    const kit::WideText path = Under(run.wideDir, child);
    switch (LookAtPlace(path.c_str(), run.commit.ExpectedFinal(child))) {
      case PlaceKind::Link:
        RefuseLink(run, path);
        allGo = false;
        break;
      case PlaceKind::Folder:
        if (!PlanStaleFolder(run, child, haveList, names)) allGo = false;
        run.dropped.push_back({JournalStep::DropFolder, kit::Text(), child});
        break;
      case PlaceKind::File:
        if (StaleFileGoes(child.c_str(), haveList, names)) {
          AddAside(run, JournalStep::MoveStale, child);
        } else {
          allGo = false;
        }
        break;
      case PlaceKind::Absent:
        break;
      case PlaceKind::Failed:
        allGo = false;
        break;
    }
  }
  if (allGo) run.emptied.push_back(folder);
  return allGo;
}

void PlanStaleEntries(PayloadRun& run) {
  kit::List<kit::Text> earlierList;
  const bool haveList = ReadFileList(kit::WideText(run.wideDir), earlierList);
  const kit::List<kit::Text> names = StaleFileNames(*run.job->config, earlierList);
  const auto& list = run.job->config->DeleteList;
  for (int i = 0; i < list.count; ++i) {
    const char* entry = list.slots[i].text;
    kit::Text relative = BackslashForm(WithoutLeadingSlash(entry));
    const bool folder = NamesFolder(entry);
    if (folder && !relative.empty()) relative.pop_back();
    // A name that is no plain path below the folder names nothing of ours.
    if (!IsListablePath(relative.c_str(), relative.size())) continue;
    const kit::WideText path = Under(run.wideDir, relative);
    switch (LookAtPlace(path.c_str(), run.commit.ExpectedFinal(relative))) {
      case PlaceKind::Link:
        RefuseLink(run, path);
        break;
      case PlaceKind::Folder:
        if (folder) {
          PlanStaleFolder(run, relative, haveList, names);
          run.dropped.push_back({JournalStep::DropFolder, kit::Text(), relative});
        }
        break;
      case PlaceKind::File:
        if (!folder) AddAside(run, JournalStep::MoveStale, relative);
        break;
      case PlaceKind::Absent:
      case PlaceKind::Failed:
        break;
    }
  }
}

// What was found at a folder on a payload file's way.
struct FolderState {
  kit::Text relative;
  bool planned;  // missing: the commit makes it
  WriteOutcome refusal;
};

// The folders on the way to entry's place: looked at once each (the table's entries of one folder follow each
// other), missing ones planned. Done when the way is clear, else why not; `fresh` tells that a folder on the way is
// made by this run, so that nothing can be at the place yet.
WriteOutcome PlanFolders(PayloadRun& run, kit::List<FolderState>& seen, const StagedEntry& entry, bool& fresh) {
  fresh = run.dirIsNew;
  for (const std::size_t end : ComponentEnds(entry.relative.c_str())) {
    if (end >= entry.relative.size()) break;  // the file itself
    const kit::Text folder = entry.relative.substr(0, end);
    const FolderState* known = nullptr;
    for (const FolderState& state : seen) {
      if (state.relative == folder) known = &state;
    }
    if (known == nullptr) {
      FolderState state = {folder, fresh, {WriteStage::Done, 0}};
      if (!fresh) {
        const kit::WideText path = Under(run.wideDir, folder);
        switch (LookAtPlace(path.c_str(), run.commit.ExpectedFinal(folder))) {
          case PlaceKind::Folder:
            break;
          case PlaceKind::Absent:
            state.planned = true;
            break;
          case PlaceKind::File:
            state.refusal = {WriteStage::Open, ERROR_DIRECTORY};
            break;
          case PlaceKind::Link:
            state.refusal = {WriteStage::Link, ERROR_CANT_ACCESS_FILE};
            break;
          case PlaceKind::Failed:
            state.refusal = {WriteStage::Open, GetLastError()};
            break;
        }
      }
      if (state.planned) run.folders.push_back({JournalStep::MakeFolder, kit::Text(), folder});
      seen.push_back(state);
      known = &seen.back();
    }
    if (known->refusal.stage != WriteStage::Done) return known->refusal;
    fresh = fresh || known->planned;
  }
  return {WriteStage::Done, 0};
}

void PlanPlace(PayloadRun& run, kit::List<FolderState>& seen, StagedEntry& entry, bool mayWriteInPlace) {
  bool fresh = false;
  entry.outcome = PlanFolders(run, seen, entry, fresh);
  if (entry.outcome.stage != WriteStage::Done) return;
  if (!fresh) {
    switch (LookAtPlace(Under(run.wideDir, entry.relative).c_str(), run.commit.ExpectedFinal(entry.relative))) {
      case PlaceKind::Absent:
        break;
      case PlaceKind::File:
        entry.replaces = true;
        break;
      case PlaceKind::Folder:
        // A stale folder in a new file's place goes first when the stale-entry pass empties it (an earlier version
        // had a folder of that name); any other folder stays, and the file cannot be written.
        if (!Listed(run.emptied, entry.relative)) {
          entry.outcome = {WriteStage::Replace, ERROR_ACCESS_DENIED};
          return;
        }
        run.removed.push_back({JournalStep::RemoveFolder, kit::Text(), entry.relative});
        break;
      case PlaceKind::Link:
        entry.outcome = {WriteStage::Link, ERROR_CANT_ACCESS_FILE};
        return;
      case PlaceKind::Failed:
        entry.outcome = {WriteStage::Replace, GetLastError()};
        return;
    }
  }
  entry.placed = true;
  entry.direct = mayWriteInPlace && !entry.replaces && !Listed(run.emptied, entry.relative);
  if (entry.replaces) AddAside(run, JournalStep::MoveAside, entry.relative);
}

// The folder part of a relative path ("" for a file in the install folder itself).
kit::Text FolderOf(const kit::Text& relative) {
  const kit::List<std::size_t> ends = ComponentEnds(relative.c_str());
  return ends.size() < 2 ? kit::Text() : relative.substr(0, ends[ends.size() - 2]);
}

bool Below(const kit::Text& relative, const kit::Text& folder) {
  for (const std::size_t end : ComponentEnds(relative.c_str())) {
    if (end < relative.size() && SameRelativePath(relative.substr(0, end).c_str(), folder.c_str())) return true;
  }
  return false;
}

// The journal's steps: folders first, then the stale files that go and the emptied folders in new files' places;
// then each file that replaces an earlier one right after that one is moved aside, so that only one file at a time
// is missing, in payload order, the list and, last, the record; emptied stale folders go at the end. A file written
// at its place has its step where its rename would be.
void BuildSteps(PayloadRun& run) {
  constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);
  const std::size_t payloadCount = RecordEntry(run);
  run.steps = run.folders;
  run.entryOf.resize(run.steps.size(), kNoEntry);
  for (const JournalLine& line : run.asides) {
    if (line.step != JournalStep::MoveStale) continue;
    run.steps.push_back(line);
    run.entryOf.push_back(kNoEntry);
  }
  for (const JournalLine& line : run.removed) {
    run.steps.push_back(line);
    run.entryOf.push_back(kNoEntry);
  }
  for (std::size_t i = 0; i < run.entries.size(); ++i) {
    const std::size_t index = i < payloadCount ? i : (i == payloadCount ? FileListEntry(run) : RecordEntry(run));
    const StagedEntry& entry = run.entries[index];
    if (!entry.placed) continue;
    for (const JournalLine& line : run.asides) {
      if (line.step == JournalStep::MoveAside && SameRelativePath(line.path.c_str(), entry.relative.c_str())) {
        run.steps.push_back(line);
        run.entryOf.push_back(index);
      }
    }
    if (entry.direct) {
      run.steps.push_back({JournalStep::WriteNew, kit::Text(), entry.relative});
    } else {
      run.steps.push_back({JournalStep::Place, StagedName(index), entry.relative});
    }
    run.entryOf.push_back(index);
  }
  for (const JournalLine& line : run.dropped) {
    run.steps.push_back(line);
    run.entryOf.push_back(kNoEntry);
  }
}

// Why a folder could not be held: not the folder planned (a link now), or the system's error.
WriteOutcome HoldRefusal() {
  const DWORD error = GetLastError();
  return error == ERROR_CANT_ACCESS_FILE ? WriteOutcome{WriteStage::Link, error}
                                         : WriteOutcome{WriteStage::Open, error};
}

// What this run made before its commit: the folders, and each file it wrote at its place.
kit::List<JournalLine> MadeByRun(const PayloadRun& run) {
  kit::List<JournalLine> made = run.madeFolders;
  // Without a journal nothing was written: an entry's outcome is still the plan's.
  if (!run.prepared) return made;
  for (const StagedEntry& entry : run.entries) {
    if (entry.direct && entry.outcome.stage == WriteStage::Done) {
      made.push_back({JournalStep::WriteNew, kit::Text(), entry.relative});
    }
  }
  return made;
}

// Makes the install folder where it is missing, remembering each folder made so that a run that puts everything back
// removes them too. 0, or the error of the folder that could not be made.
DWORD MakeInstallFolder(PayloadRun& run) {
  kit::WideText dir(run.wideDir);
  if (PathIsDirectoryW(dir.c_str())) return 0;
  kit::List<kit::WideText> missing;
  for (kit::WideText path = dir; !path.empty() && !PathIsDirectoryW(path.c_str());) {
    missing.push_back(path);
    const std::size_t last = path.rfind(L'\\');
    if (last == kit::WideText::npos || last < 3) break;  // a drive's root is never made
    path = path.substr(0, last);
  }
  for (std::size_t n = missing.size(); n > 0; --n) {
    if (!CreateDirectoryW(missing[n - 1].c_str(), nullptr)) {
      const DWORD error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS) return error;
      continue;
    }
    run.madeForDir.push_back(missing[n - 1]);
  }
  return 0;
}

void RemoveMadeFolders(PayloadRun& run) {
  for (std::size_t n = run.madeForDir.size(); n > 0; --n) RemoveDirectoryW(run.madeForDir[n - 1].c_str());
  run.madeForDir.clear();
}

}  // namespace

std::size_t RecordEntry(const PayloadRun& run) { return run.entries.size() - 2; }
std::size_t FileListEntry(const PayloadRun& run) { return run.entries.size() - 1; }

void PlanPayload(PayloadRun& run) {
  const auto& table = run.job->config->PayloadTable;
  for (int i = 0; i < table.count; ++i) {
    const char* entry = table.slots[i].text;
    StagedEntry staged;
    staged.relative = BackslashForm(entry);
    char path[kPathBytes];
    if (!JoinPath(path, sizeof path, run.job->workerDir, entry)) {
      staged.shownPath = Widen936(staged.relative);
      staged.outcome = {WriteStage::Open, ERROR_FILENAME_EXCED_RANGE};
    } else {
      staged.shownPath = Widen936(BackslashForm(path));
    }
    run.entries.push_back(staged);
  }
  {
    StagedEntry record;
    record.relative = kRecordFileName;
    record.shownPath = kit::WideText(run.wideDir) + L"\\uninstall.dat";
    run.entries.push_back(record);
    StagedEntry list;
    list.relative = kFileListName;
    list.shownPath = FileListPath(kit::WideText(run.wideDir));
    run.entries.push_back(list);
  }
  run.record = BuildUninstallRecord(run.job->config->ShortcutName, run.job->config->DisplayName,
                                    run.job->config->UninstallCommands.slots, run.job->config->UninstallCommands.count);
  run.fileList = BuildInstallationFileList(*run.job->config);

  DWORD error = MakeInstallFolder(run);
  run.dirIsNew = !run.madeForDir.empty();
  if (error == 0) {
    run.folderReady = run.commit.Begin(run.wideDir);
    if (!run.folderReady) error = GetLastError() != 0 ? GetLastError() : ERROR_CANNOT_MAKE;
  }
  if (!run.folderReady) {
    for (StagedEntry& entry : run.entries) {
      if (entry.outcome.stage == WriteStage::Done) entry.outcome = {WriteStage::Open, error};
    }
    return;
  }

  // The stale entries first: a folder they empty may stand where a new file goes.
  if (HoldsEarlierInstallation(run)) PlanStaleEntries(run);
  kit::List<FolderState> seen;
  const std::size_t payloadCount = RecordEntry(run);
  for (std::size_t i = 0; i < run.entries.size(); ++i) {
    // The record and the list are always staged: each takes its place in the commit, the record last.
    if (run.entries[i].outcome.stage == WriteStage::Done) PlanPlace(run, seen, run.entries[i], i < payloadCount);
  }
}

void PreparePayload(PayloadRun& run) {
  if (!run.folderReady) return;
  BuildSteps(run);
  if (!run.commit.WriteSteps(run.steps)) {
    const DWORD error = GetLastError();
    run.journalError = error != 0 ? error : ERROR_WRITE_FAULT;
    return;
  }
  run.prepared = true;
}

void ConfirmHeldFolder(PayloadRun& run) {
  // The install folder is held since the plan began, but its path may lead elsewhere now: a link on the way (a
  // junction the user made, a folder link under Wine) can have been turned during the pause.
  if (!run.prepared || run.commit.LeadsToHeldFolder()) return;
  const WriteOutcome refused = HoldRefusal();
  for (StagedEntry& entry : run.entries) {
    if (entry.placed && entry.outcome.stage == WriteStage::Done) entry.outcome = refused;
  }
}

void MakePayloadFolders(PayloadRun& run) {
  if (!run.prepared) return;
  for (const JournalLine& folder : run.folders) {
    // The folder it goes into is held first, so that the new one is made where the plan looked.
    DWORD error = run.commit.HoldFolder(FolderOf(folder.path)) ? 0 : GetLastError();
    if (error == 0) error = run.commit.MakeFolder(folder.path);
    if (error == 0) {
      run.madeFolders.push_back(folder);
      continue;
    }
    for (StagedEntry& entry : run.entries) {
      if (entry.placed && entry.outcome.stage == WriteStage::Done && Below(entry.relative, folder.path)) {
        entry.outcome = {WriteStage::Open, error};
      }
    }
  }
  // The folders that were there already.
  for (StagedEntry& entry : run.entries) {
    if (!entry.placed || entry.outcome.stage != WriteStage::Done) continue;
    if (!run.commit.HoldFolder(FolderOf(entry.relative))) entry.outcome = HoldRefusal();
  }
}

bool WritesInSubfolder(const PayloadRun& run, std::size_t index) {
  const StagedEntry& entry = run.entries[index];
  return entry.direct && !FolderOf(entry.relative).empty();
}

void StagePayloadEntry(const InstallJob& job, PayloadRun& run, const PayloadView& view, std::size_t index) {
  StagedEntry& entry = run.entries[index];
  if (!run.prepared || !entry.placed || entry.outcome.stage != WriteStage::Done) return;
  const kit::WideText path =
      entry.direct ? run.commit.InstallPath(entry.relative) : run.commit.PathOf(StagedName(index).c_str());
  const auto payloadCount = static_cast<std::size_t>(job.config->PayloadTable.count);
  if (index < payloadCount) {
    const PayloadView::Bytes bytes = view.Find(static_cast<WORD>(IDR_PAYLOAD_FIRST + index), L"IVL");
    // As ExtractResource writes: a missing resource gives an empty file.
    if (!bytes.found) {
      entry.outcome = WriteNewFile(path.c_str(), nullptr, 0);
    } else if (bytes.data == nullptr && bytes.size != 0) {
      entry.outcome = {WriteStage::Open, ERROR_RESOURCE_DATA_NOT_FOUND};
    } else {
      entry.outcome = WriteNewFile(path.c_str(), bytes.data, bytes.size);
    }
  } else if (index == RecordEntry(run)) {
    entry.outcome = WriteNewFile(path.c_str(), run.record.data(), static_cast<DWORD>(run.record.size()));
  } else {
    entry.outcome = WriteNewFile(path.c_str(), run.fileList.data(), static_cast<DWORD>(run.fileList.size()));
  }
}

std::uint64_t StagedSize(const PayloadRun& run, const PayloadView& view, int index) {
  const auto i = static_cast<std::size_t>(index);
  if (i == RecordEntry(run)) return run.record.size();
  if (i == FileListEntry(run)) return run.fileList.size();
  return view.Find(static_cast<WORD>(IDR_PAYLOAD_FIRST + index), L"IVL").size;
}

void LogPayloadOutcomes(const PayloadRun& run) {
  // The log is opened only for a line to write: a complete run has none.
  bool anything = !run.refusedLinks.empty();
  for (const StagedEntry& entry : run.entries) anything = anything || entry.outcome.stage != WriteStage::Done;
  if (!anything) return;
  InstallLog log(InstallLog::Mode::Append);
  for (const kit::WideText& link : run.refusedLinks) {
    // A link the stale-entry pass found at a new file's place is logged once, as that file's.
    bool atPlace = false;
    for (const StagedEntry& entry : run.entries) {
      atPlace = atPlace || (entry.outcome.stage == WriteStage::Link && SamePath(entry.shownPath, link));
    }
    if (!atPlace) log.LinkRefused(link.c_str());
  }
  for (const StagedEntry& entry : run.entries) {
    if (entry.outcome.stage != WriteStage::Done) log.FileNotWritten(entry.shownPath.c_str(), entry.outcome);
  }
}

bool CommitPayload(PayloadRun& run, std::uint8_t& failures) {
  const std::size_t payloadCount = RecordEntry(run);
  for (std::size_t i = 0; i < run.entries.size(); ++i) {
    if (run.entries[i].outcome.stage == WriteStage::Done) continue;
    failures |= i < payloadCount ? kPayloadNotWritten : kRecordNotWritten;
  }
  if (failures == 0 && run.journalError != 0) {
    // The journal is small and written before anything else: a drive that cannot take it is full.
    InstallLog(InstallLog::Mode::Append)
        .FileNotWritten(run.entries[RecordEntry(run)].shownPath.c_str(), {WriteStage::Write, run.journalError});
    failures |= kRecordNotWritten;
  }
  if (failures != 0) {
    if (run.folderReady) run.commit.Discard(MadeByRun(run));
    RemoveMadeFolders(run);
    return false;
  }

  std::size_t failedLine = 0;
  DWORD error = 0;
  if (run.commit.Commit(failedLine, error)) return true;

  // The step that failed is named as the write of the file it was for.
  const std::size_t at = failedLine < run.steps.size() ? failedLine : run.steps.size() - 1;
  const JournalLine& failed = run.steps[at];
  // A folder step is named by the folder; a file's step by the file, as the write that could not be done.
  const bool forFile = run.entryOf[at] < run.entries.size();
  const WriteStage stage = failed.step == JournalStep::MakeFolder ? WriteStage::Open : WriteStage::Replace;
  const kit::WideText shown = forFile ? run.entries[run.entryOf[at]].shownPath : Under(run.wideDir, failed.path);
  InstallLog(InstallLog::Mode::Append).FileNotWritten(shown.c_str(), {stage, error});
  failures |= forFile && run.entryOf[at] >= payloadCount ? kRecordNotWritten : kPayloadNotWritten;
  RemoveMadeFolders(run);
  return false;
}
