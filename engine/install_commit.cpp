#include "engine/install_commit.h"

#include <accctrl.h>
#include <aclapi.h>

#include <cstring>
#include <cwchar>

#include "engine/file_ops.h"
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
  m_strDirFinal = FinalPathOf(dir);
  if (m_strDirFinal.empty()) return false;
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    const unsigned long tag = (GetTickCount() * 2654435761u) ^ (GetCurrentProcessId() << 8) ^ attempt;
    wchar_t name[20];
    wsprintfW(name, L"~velora.%08lX", tag & 0xFFFFFFFFul);
    const kit::WideText folder = Joined(m_strDir, name);
    if (CreateProtectedFolder(folder.c_str())) {
      m_strFolder = folder;
      m_strFolderFinal = Joined(m_strDirFinal, name);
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

bool InstallCommit::Commit(std::size_t& failedLine, DWORD& error) {
  if (!AppendJournal(kJournalCommitLine)) {
    failedLine = 0;
    error = GetLastError();
    Discard();
    return false;
  }
  m_plan.committing = true;
  for (std::size_t i = 0; i < m_plan.lines.size(); ++i) {
    const JournalLine& line = m_plan.lines[i];
    const kit::WideText path = InstallPath(line.path);
    DWORD failed = 0;
    switch (line.step) {
      case JournalStep::MakeFolder:
        failed = MakeFolderIn(path.c_str(), FolderPart(ExpectedFinal(line.path)));
        // A folder that appeared since the plan is used as it is, when it is a real one.
        if (failed == ERROR_ALREADY_EXISTS &&
            LookAtPlace(path.c_str(), ExpectedFinal(line.path)) == PlaceKind::Folder) {
          failed = 0;
        }
        break;
      case JournalStep::MoveAside: {
        const RemoveOutcome moved =
            MoveFileAside(path.c_str(), ExpectedFinal(line.path), PathOf(line.name.c_str()).c_str());
        // Gone since the plan: nothing to keep, the staged file takes the free place.
        if (moved == RemoveOutcome::Removed || moved == RemoveOutcome::Absent) break;
        failed = moved == RemoveOutcome::LinkKept ? ERROR_CANT_ACCESS_FILE
                 : moved == RemoveOutcome::Kept   ? ERROR_ACCESS_DENIED
                                                  : GetLastError();
        if (failed == 0) failed = ERROR_GEN_FAILURE;
        break;
      }
      case JournalStep::Place:
        failed = PutFileInPlace(PathOf(line.name.c_str()).c_str(), path.c_str(), FolderPart(ExpectedFinal(line.path)));
        if (failed == 0) InheritFromNewFolder(path);
        break;
      case JournalStep::DropFolder:
        break;
    }
    if (failed != 0) {
      failedLine = i;
      error = failed;
      RollBack();
      return false;
    }
  }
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

void InstallCommit::RollBack() {
  kit::List<JournalLine> stillAside;
  for (std::size_t n = m_plan.lines.size(); n > 0; --n) {
    const JournalLine& line = m_plan.lines[n - 1];
    const kit::WideText path = InstallPath(line.path);
    switch (line.step) {
      case JournalStep::Place:
        // A staged file still in the private folder was never placed; one that is gone is the file at its place.
        if (!Exists(PathOf(line.name.c_str()))) RemoveItem(path.c_str(), ExpectedFinal(line.path), ItemKind::File);
        break;
      case JournalStep::MoveAside: {
        const kit::WideText aside = PathOf(line.name.c_str());
        if (Exists(aside) && PutFileInPlace(aside.c_str(), path.c_str(), FolderPart(ExpectedFinal(line.path))) != 0) {
          stillAside.push_back(line);
        }
        break;
      }
      case JournalStep::MakeFolder:
        RemoveItem(path.c_str(), ExpectedFinal(line.path), ItemKind::EmptyFolder);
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
    if (line.step == JournalStep::MoveAside) {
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

void InstallCommit::Discard() {
  m_plan = Journal();
  CleanUp();
}

void InstallCommit::CleanUp() {
  m_journal.reset();
  // An aside file that is still here (it could not be put back or removed) keeps the folder and the journal.
  for (const JournalLine& line : m_plan.lines) {
    if (line.step == JournalStep::MoveAside && Exists(PathOf(line.name.c_str()))) return;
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

void RecoverInstallFolder(const wchar_t* dir) {
  const kit::WideText base(dir);
  const kit::WideText baseFinal = FinalPathOf(dir);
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
        commit.Discard();
        break;
      case Recovery::RollBack:
        commit.m_plan = journal;
        commit.RollBack();
        break;
      case Recovery::Finish:
        commit.m_plan = journal;
        commit.Finish();
        break;
    }
  }
}
