#include "engine/install_commit.h"

#include <accctrl.h>
#include <aclapi.h>

#include <cstring>
#include <cwchar>

#include "engine/file_ops.h"
#include "engine/path_compare.h"
#include "engine/safe_remove.h"
#include "kit/cp936.h"

namespace {

constexpr wchar_t kJournalName[] = L"journal.txt";
constexpr DWORD kJournalMaxBytes = 4u * 1024u * 1024u;  // 107 files take 4 KiB; anything near this is not ours
constexpr int kFolderAttempts = 16;

kit::WideText Joined(const kit::WideText& folder, const wchar_t* name) { return folder + L"\\" + name; }

kit::WideText FolderPart(const kit::WideText& path) {
  const std::size_t last = path.rfind(L'\\');
  return last == kit::WideText::npos ? kit::WideText() : path.substr(0, last);
}

bool Exists(const kit::WideText& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A file placed from the private folder still carries the ACEs it inherited there (Administrators and SYSTEM only):
// it is given those of its new folder, as a file written there would have.
void InheritFromNewFolder(const kit::WideText& path) {
  ACL empty = {};
  if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return;
  SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                        DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, &empty,
                        nullptr);
}

}  // namespace

bool InstallCommit::Begin(const wchar_t* dir) {
  m_strDir = dir;
  // The install folder is held from here to the end of the commit: the folder the plan looks at is the one written
  // to, and nothing can rename it away meanwhile.
  UniqueFile hold = HoldFolderWhereItIs(m_strDir, m_strDirFinal);
  if (!hold) return false;
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    const unsigned long tag = (GetTickCount() * 2654435761u) ^ (GetCurrentProcessId() << 8) ^ attempt;
    wchar_t name[20];
    wsprintfW(name, L"~velora.%08lX", tag & 0xFFFFFFFFul);
    const kit::WideText folder = Joined(m_strDir, name);
    if (CreateProtectedFolder(folder.c_str())) {
      m_strFolder = folder;
      m_strFolderFinal = Joined(m_strDirFinal, name);
      Hold(m_strDir, static_cast<UniqueFile&&>(hold));
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

kit::WideText InstallCommit::PathOf(const char* name) const { return Joined(m_strFolder, Widen936(name).c_str()); }

kit::WideText InstallCommit::InstallPath(const kit::Text& relative) const {
  return Joined(m_strDir, Widen936(relative).c_str());
}

kit::WideText InstallCommit::ExpectedFinal(const kit::Text& relative) const {
  return Joined(m_strDirFinal, Widen936(relative).c_str());
}

bool InstallCommit::AppendJournal(const char* text) {
  if (!m_journal) return false;
  const DWORD size = static_cast<DWORD>(std::strlen(text));
  DWORD written = 0;
  return WriteFile(m_journal.get(), text, size, &written, nullptr) && written == size &&
         FlushFileBuffers(m_journal.get());
}

bool InstallCommit::WriteSteps(const kit::List<JournalLine>& lines) {
  m_plan = Journal();
  m_plan.lines = lines;
  m_journal.reset(CreateFileW(Joined(m_strFolder, kJournalName).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  return AppendJournal(BuildJournal(lines).c_str());
}

DWORD InstallCommit::MakeFolder(const kit::Text& relative) {
  const kit::WideText path = InstallPath(relative);
  const kit::WideText parent = FolderPart(path);
  const HANDLE held = HeldHandle(parent);
  DWORD error = 0;
  if (held != nullptr) {
    UniqueFile made = MakeHeldFolder(held, path.c_str() + parent.size() + 1);
    if (made) {
      Hold(path, static_cast<UniqueFile&&>(made));
      return 0;
    }
    error = GetLastError();
    // A folder that is there (made since the plan) is used when it is real, as in the commit.
    if (error != ERROR_ALREADY_EXISTS || LookAtPlace(path.c_str(), ExpectedFinal(relative)) != PlaceKind::Folder) {
      return error;
    }
  } else {
    error = RunStep({JournalStep::MakeFolder, kit::Text(), relative});
    if (error != 0) return error;
  }
  return HoldFolder(relative) ? 0 : GetLastError();
}

bool InstallCommit::HoldFolder(const kit::Text& relative) {
  const kit::WideText folder = relative.empty() ? m_strDir : InstallPath(relative);
  if (IsHeld(folder)) return true;
  UniqueFile hold = ::HoldFolder(folder, relative.empty() ? m_strDirFinal : ExpectedFinal(relative));
  if (!hold) return false;
  Hold(folder, static_cast<UniqueFile&&>(hold));
  return true;
}

bool InstallCommit::LeadsToHeldFolder() const {
  // The held folder cannot be renamed or removed: a path that resolves to its real path leads to it.
  return static_cast<bool>(::HoldFolder(m_strDir, m_strDirFinal));
}

bool InstallCommit::IsHeld(const kit::WideText& folder) const { return HeldHandle(folder) != nullptr; }

HANDLE InstallCommit::HeldHandle(const kit::WideText& folder) const {
  for (const HeldFolder& held : m_held) {
    if (SamePath(held.path, folder)) return held.handle.get();
  }
  return nullptr;
}

void InstallCommit::Hold(const kit::WideText& folder, UniqueFile handle) {
  m_held.push_back({folder, static_cast<UniqueFile&&>(handle)});
}

bool InstallCommit::Kept(const JournalLine& line) const {
  return !m_strKeep.empty() && SamePath(InstallPath(line.path), m_strKeep);
}

DWORD InstallCommit::RunStep(const JournalLine& line) {
  const kit::WideText path = InstallPath(line.path);
  if (Kept(line)) return 0;
  // Each step looks first whether it has happened already: a killed commit is completed by running its steps again.
  switch (line.step) {
    case JournalStep::MakeFolder: {
      if (IsHeld(path)) return 0;  // made before the writes, and held since
      const DWORD failed = MakeFolderIn(path.c_str(), FolderPart(ExpectedFinal(line.path)));
      // A folder that is there (made before the end of a killed run, or since the plan) is used when it is real.
      if (failed == ERROR_ALREADY_EXISTS && LookAtPlace(path.c_str(), ExpectedFinal(line.path)) == PlaceKind::Folder) {
        return 0;
      }
      return failed;
    }
    case JournalStep::MoveAside: {
      if (Exists(PathOf(line.name.c_str()))) return 0;  // moved already
      const RemoveOutcome moved =
          MoveFileAside(path.c_str(), ExpectedFinal(line.path), PathOf(line.name.c_str()).c_str());
      // Gone since the plan: nothing to keep, the staged file takes the free place.
      if (moved == RemoveOutcome::Removed || moved == RemoveOutcome::Absent) return 0;
      const DWORD failed = moved == RemoveOutcome::LinkKept ? ERROR_CANT_ACCESS_FILE
                           : moved == RemoveOutcome::Kept   ? ERROR_ACCESS_DENIED
                                                            : GetLastError();
      return failed != 0 ? failed : ERROR_GEN_FAILURE;
    }
    case JournalStep::MoveStale:
      // A stale file that cannot be moved (in use, or a link now) stays where it is, as it always did.
      if (!Exists(PathOf(line.name.c_str()))) {
        MoveFileAside(path.c_str(), ExpectedFinal(line.path), PathOf(line.name.c_str()).c_str());
      }
      return 0;
    case JournalStep::RemoveFolder: {
      const RemoveOutcome removed = RemoveItem(path.c_str(), ExpectedFinal(line.path), ItemKind::EmptyFolder);
      if (removed == RemoveOutcome::Removed || removed == RemoveOutcome::Absent) return 0;
      const DWORD failed = removed == RemoveOutcome::Failed ? GetLastError() : ERROR_DIR_NOT_EMPTY;
      return failed != 0 ? failed : ERROR_GEN_FAILURE;
    }
    case JournalStep::WriteNew:
      return 0;  // written whole at its place before "commit"
    case JournalStep::Place: {
      const kit::WideText staged = PathOf(line.name.c_str());
      if (!Exists(staged)) return 0;  // placed already
      DWORD failed = 0;
      if (IsHeld(FolderPart(path))) {
        // Without MOVEFILE_REPLACE_EXISTING the rename never replaces, and so never follows, whatever is at path.
        if (!MoveFileExW(staged.c_str(), path.c_str(), 0)) failed = GetLastError();
      } else {
        failed = PutFileInPlace(staged.c_str(), path.c_str(), FolderPart(ExpectedFinal(line.path)));
      }
      if (failed == 0) InheritFromNewFolder(path);
      return failed;
    }
    case JournalStep::DropFolder:
      return 0;
  }
  return 0;
}

bool InstallCommit::RunSteps(std::size_t& failedLine, DWORD& error) {
  m_plan.committing = true;
  for (std::size_t i = 0; i < m_plan.lines.size(); ++i) {
    const DWORD failed = RunStep(m_plan.lines[i]);
    if (failed != 0) {
      failedLine = i;
      error = failed;
      RollBack();
      return false;
    }
  }
  // Every file is in place: the folders may go again (an emptied stale folder among them, at the end).
  ReleaseHolds();
  if (!AppendJournal(kJournalDoneLine)) {
    failedLine = m_plan.lines.size();
    error = GetLastError();
    RollBack();
    return false;
  }
  m_plan.done = true;
  Finish();
  return true;
}

bool InstallCommit::Commit(std::size_t& failedLine, DWORD& error) {
  if (!AppendJournal(kJournalCommitLine)) {
    failedLine = 0;
    error = GetLastError();
    // Every planned folder and new file was made by now.
    const kit::List<JournalLine> made = m_plan.lines;
    Discard(made);
    return false;
  }
  return RunSteps(failedLine, error);
}

void InstallCommit::RollBack() {
  // Folders this run made go again below: none of them is held any more.
  ReleaseHolds();
  kit::List<JournalLine> stillAside;
  for (std::size_t n = m_plan.lines.size(); n > 0; --n) {
    const JournalLine& line = m_plan.lines[n - 1];
    const kit::WideText path = InstallPath(line.path);
    if (Kept(line) && line.step != JournalStep::MoveAside) continue;
    switch (line.step) {
      case JournalStep::WriteNew:
        RemoveItem(path.c_str(), ExpectedFinal(line.path), ItemKind::File);
        break;
      case JournalStep::Place:
        // A staged file still in the private folder was never placed; one that is gone is the file at its place.
        if (!Exists(PathOf(line.name.c_str()))) RemoveItem(path.c_str(), ExpectedFinal(line.path), ItemKind::File);
        break;
      case JournalStep::MoveAside:
      case JournalStep::MoveStale: {
        const kit::WideText aside = PathOf(line.name.c_str());
        if (Exists(aside) && PutFileInPlace(aside.c_str(), path.c_str(), FolderPart(ExpectedFinal(line.path))) != 0) {
          stillAside.push_back(line);
        }
        break;
      }
      case JournalStep::MakeFolder:
        RemoveItem(path.c_str(), ExpectedFinal(line.path), ItemKind::EmptyFolder);
        break;
      case JournalStep::RemoveFolder:
        // Made again, so that what was moved out of it can go back.
        if (!Exists(path)) MakeFolderIn(path.c_str(), FolderPart(ExpectedFinal(line.path)));
        break;
      case JournalStep::DropFolder:
        break;
    }
  }
  // What could not be put back keeps a journal of its own, with nothing but those moves: a later rollback must not
  // take the earlier file now back in its place for a new one.
  m_plan = Journal();
  m_plan.lines = stillAside;
  m_plan.committing = true;
  if (!stillAside.empty()) {
    m_journal.reset();
    const kit::WideText journal = Joined(m_strFolder, kJournalName);
    const kit::WideText rewritten = Joined(m_strFolder, L"journal.new");
    UniqueFile file(
        CreateFileW(rewritten.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    const kit::Text text = BuildJournal(stillAside) + kJournalCommitLine;
    DWORD written = 0;
    const bool whole = file &&
                       WriteFile(file.get(), text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                       written == text.size() && FlushFileBuffers(file.get());
    file.reset();
    if (whole) MoveFileExW(rewritten.c_str(), journal.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }
  CleanUp();
}

void InstallCommit::Finish() {
  for (const JournalLine& line : m_plan.lines) {
    if (line.step == JournalStep::MoveAside || line.step == JournalStep::MoveStale) {
      RemoveItem(PathOf(line.name.c_str()).c_str(), Joined(m_strFolderFinal, Widen936(line.name).c_str()),
                 ItemKind::File);
    }
  }
  for (const JournalLine& line : m_plan.lines) {
    if (line.step == JournalStep::DropFolder) {
      RemoveItem(InstallPath(line.path).c_str(), ExpectedFinal(line.path), ItemKind::EmptyFolder);
    }
  }
  m_plan.lines = kit::List<JournalLine>();
  CleanUp();
}

void InstallCommit::UndoMade(const kit::List<JournalLine>& made) {
  // The files first, then the folders, the deepest (made last) first; a folder that holds anything else stays.
  for (std::size_t n = made.size(); n > 0; --n) {
    const JournalLine& line = made[n - 1];
    if (line.step == JournalStep::WriteNew && !Kept(line)) {
      RemoveItem(InstallPath(line.path).c_str(), ExpectedFinal(line.path), ItemKind::File);
    }
  }
  ReleaseHolds();
  for (std::size_t n = made.size(); n > 0; --n) {
    const JournalLine& line = made[n - 1];
    if (line.step == JournalStep::MakeFolder) {
      RemoveItem(InstallPath(line.path).c_str(), ExpectedFinal(line.path), ItemKind::EmptyFolder);
    }
  }
}

void InstallCommit::Discard(const kit::List<JournalLine>& made) {
  UndoMade(made);
  m_plan = Journal();
  CleanUp();
}

void InstallCommit::CleanUp() {
  m_journal.reset();
  // An aside file that is still here (it could not be put back or removed) keeps the folder and the journal.
  for (const JournalLine& line : m_plan.lines) {
    const bool aside = line.step == JournalStep::MoveAside || line.step == JournalStep::MoveStale;
    if (aside && Exists(PathOf(line.name.c_str()))) return;
  }
  // Everything else in the folder is a staged file or the journal, written by this program; each goes through a
  // handle whose real path is its place in the folder.
  WIN32_FIND_DATAW entry;
  {
    UniqueFind search(FindFirstFileW(Joined(m_strFolder, L"*").c_str(), &entry));
    if (search) {
      do {
        const kit::Text name = Narrow936(kit::WideText(entry.cFileName));
        const bool ours = IsJournalName(name.c_str(), name.size()) || std::wcscmp(entry.cFileName, kJournalName) == 0 ||
                          std::wcscmp(entry.cFileName, L"journal.new") == 0;
        if (!ours) continue;
        RemoveItem(Joined(m_strFolder, entry.cFileName).c_str(), Joined(m_strFolderFinal, entry.cFileName),
                   ItemKind::File);
      } while (FindNextFileW(search.get(), &entry));
    }
  }
  RemoveItem(m_strFolder.c_str(), m_strFolderFinal, ItemKind::EmptyFolder);
}

void RecoverInstallFolder(const wchar_t* dir, bool keepOwnFile) {
  kit::WideText base(dir);
  while (base.size() > 3 && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
  const kit::WideText baseFinal = FinalPathOf(base.c_str());
  if (baseFinal.empty()) return;
  // The names first: each folder is then dealt with on its own, and what it does cannot disturb the search.
  kit::List<kit::WideText> names;
  {
    WIN32_FIND_DATAW entry;
    UniqueFind search(FindFirstFileW(Joined(base, kCommitFolderPattern).c_str(), &entry));
    if (!search) return;
    do {
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
          (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        continue;
      }
      names.push_back(kit::WideText(entry.cFileName));
    } while (FindNextFileW(search.get(), &entry));
  }
  for (const kit::WideText& name : names) {
    InstallCommit commit;
    if (keepOwnFile) {
      wchar_t own[MAX_PATH];
      const DWORD n = GetModuleFileNameW(nullptr, own, MAX_PATH);
      wchar_t longForm[MAX_PATH];
      const DWORD m = n > 0 && n < MAX_PATH ? GetLongPathNameW(own, longForm, MAX_PATH) : 0;
      if (m > 0 && m < MAX_PATH) {
        commit.m_strKeep = kit::WideText(longForm, m);
      } else if (n > 0 && n < MAX_PATH) {
        commit.m_strKeep = kit::WideText(own, n);
      }
    }
    commit.m_strDir = base;
    commit.m_strDirFinal = baseFinal;
    commit.m_strFolder = Joined(base, name.c_str());
    commit.m_strFolderFinal = Joined(baseFinal, name.c_str());
    // A link planted under the name, or something that is not a folder of this volume, is not ours to act on.
    if (LookAtPlace(commit.m_strFolder.c_str(), commit.m_strFolderFinal) != PlaceKind::Folder) continue;

    kit::Text text;
    const kit::WideText journalPath = Joined(commit.m_strFolder, kJournalName);
    {
      UniqueFile file(CreateFileW(journalPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      if (file) {
        const DWORD size = GetFileSize(file.get(), nullptr);
        if (size == INVALID_FILE_SIZE || size > kJournalMaxBytes) continue;
        text.resize(size);
        DWORD read = 0;
        if (size != 0 && (!ReadFile(file.get(), text.data(), size, &read, nullptr) || read != size)) continue;
      } else if (Exists(journalPath)) {
        continue;  // there but unreadable: left as it is
      }
    }
    Journal journal;
    const bool parsed = ParseJournal(text.c_str(), text.size(), journal);
    switch (DecideRecovery(parsed, journal)) {
      case Recovery::Leave:
        break;
      case Recovery::Discard:
        // Before "commit" the run may have made its folders and written new files at their places: they go.
        commit.Discard(journal.lines);
        break;
      case Recovery::Complete: {
        // Every file was staged whole before "commit" was written: the steps that did not happen are done now,
        // and where one cannot be done, everything is put back.
        commit.m_plan = journal;
        commit.m_journal.reset(CreateFileW(journalPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        std::size_t failedLine = 0;
        DWORD error = 0;
        commit.RunSteps(failedLine, error);
        break;
      }
      case Recovery::Finish:
        commit.m_plan = journal;
        commit.Finish();
        break;
    }
  }
}
