// The commit of an installation under Wine: staged files put in place, earlier ones moved aside and back, and what
// RecoverInstallFolder makes of a private folder left at every step boundary of a killed run.
#include <windows.h>

#include <map>
#include <string>

#include "engine/install_commit.h"
#include "engine/safe_remove.h"
#include "tests/wine_common/check.h"

namespace {

using Tree = std::map<std::wstring, std::string>;  // relative path ('\') -> content; a folder has "<dir>"

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void Collect(const std::wstring& base, const std::wstring& relative, Tree& tree) {
  WIN32_FIND_DATAW entry;
  UniqueFind search(FindFirstFileW((base + (relative.empty() ? L"" : L"\\" + relative) + L"\\*").c_str(), &entry));
  if (!search) return;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring rel = relative.empty() ? name : relative + L"\\" + name;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      tree[rel] = "<dir>";
      Collect(base, rel, tree);
    } else {
      UniqueFile file(
          CreateFileW((base + L"\\" + rel).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
      char buffer[256];
      DWORD read = 0;
      ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr);
      tree[rel] = std::string(buffer, read);
    }
  } while (FindNextFileW(search.get(), &entry));
}

Tree TreeOf(const std::wstring& dir) {
  Tree tree;
  Collect(dir, L"", tree);
  return tree;
}

std::string Describe(const Tree& tree) {
  std::string text;
  for (const auto& [path, content] : tree) {
    char narrow[MAX_PATH * 2];
    WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, narrow, sizeof narrow, nullptr, nullptr);
    text += std::string(narrow) + "=" + content + " ";
  }
  return text;
}

void Plant(const std::wstring& dir, const Tree& tree) {
  CreateDirectoryW(dir.c_str(), nullptr);
  for (const auto& [path, content] : tree) {
    if (content == "<dir>") {
      CreateDirectoryW((dir + L"\\" + path).c_str(), nullptr);
    } else {
      WriteBytes(dir + L"\\" + path, content);
    }
  }
}

void Clear(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  {
    UniqueFind search(FindFirstFileW((path + L"\\*").c_str(), &entry));
    if (search) {
      do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring child = path + L"\\" + name;
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          Clear(child);
        } else {
          DeleteFileW(child.c_str());
        }
      } while (FindNextFileW(search.get(), &entry));
    }
  }
  RemoveDirectoryW(path.c_str());
}

// The earlier installation, the new one, and the steps from one to the other (in the order the worker plans them:
// folders, moves aside, places and a file written at its free place, emptied folders).
const Tree kEarlier = {{L"b.txt", "old b"},
                       {L"config", "<dir>"},
                       {L"config\\old.cfg", "old cfg"},
                       {L"log", "<dir>"},
                       {L"log\\x", "<dir>"},
                       {L"log\\x\\old.log", "old log"},
                       {L"user.txt", "theirs"},
                       {L"log\\mine.txt", "user's own"}};
const Tree kStaged = {{L"s0", "new a"}, {L"s1", "new b"}, {L"s2", "new c"}};
const Tree kNew = {{L"b.txt", "new b"}, {L"config", "<dir>"},      {L"config\\a.txt", "new a"},
                   {L"data", "<dir>"},  {L"data\\c.txt", "new c"}, {L"data\\d.txt", "new d"},
                   {L"log", "<dir>"},   {L"user.txt", "theirs"},   {L"log\\mine.txt", "user's own"}};

kit::List<JournalLine> Steps() {
  kit::List<JournalLine> lines;
  lines.push_back({JournalStep::MakeFolder, "", "data"});
  lines.push_back({JournalStep::MoveAside, "a0", "b.txt"});
  lines.push_back({JournalStep::MoveAside, "a1", "config\\old.cfg"});
  lines.push_back({JournalStep::MoveStale, "a2", "log\\x\\old.log"});
  lines.push_back({JournalStep::Place, "s0", "config\\a.txt"});
  lines.push_back({JournalStep::Place, "s1", "b.txt"});
  lines.push_back({JournalStep::Place, "s2", "data\\c.txt"});
  lines.push_back({JournalStep::WriteNew, "", "data\\d.txt"});
  lines.push_back({JournalStep::DropFolder, "", "log\\x"});
  lines.push_back({JournalStep::DropFolder, "", "log"});
  return lines;
}

// Performs step `line` by hand, as the commit does.
void DoStep(const std::wstring& dir, const std::wstring& folder, const JournalLine& line) {
  const std::wstring path = dir + L"\\" + std::wstring(line.path.c_str(), line.path.c_str() + line.path.size());
  const std::wstring name(line.name.c_str(), line.name.c_str() + line.name.size());
  switch (line.step) {
    case JournalStep::MakeFolder:
      CreateDirectoryW(path.c_str(), nullptr);
      break;
    case JournalStep::MoveAside:
    case JournalStep::MoveStale:
      MoveFileExW(path.c_str(), (folder + L"\\" + name).c_str(), 0);
      break;
    case JournalStep::Place:
      MoveFileExW((folder + L"\\" + name).c_str(), path.c_str(), 0);
      break;
    case JournalStep::WriteNew:
      WriteBytes(path, "new d");
      break;
    case JournalStep::RemoveFolder:
    case JournalStep::DropFolder:
      break;
  }
}

// What a run does before "commit": the folders made, the new files written at their places.
void Prepare(const std::wstring& dir, const std::wstring& folder) {
  for (const JournalLine& line : Steps()) {
    if (line.step == JournalStep::MakeFolder || line.step == JournalStep::WriteNew) DoStep(dir, folder, line);
  }
}

// The same through the commit, as the worker does it.
bool PrepareThrough(InstallCommit& commit, const std::wstring& dir) {
  // The install folder held first, as the worker does: data is then made relative to its handle.
  return commit.HoldFolder("") && commit.MakeFolder("data") == 0 && commit.HoldFolder("config") &&
         (WriteBytes(dir + L"\\data\\d.txt", "new d"), true);
}

void TestCommitAndFailure() {
  check::Group("InstallCommit");
  const std::wstring dir = L"C:\\commit\\upgrade";
  CreateDirectoryW(L"C:\\commit", nullptr);
  {
    Plant(dir, kEarlier);
    InstallCommit commit;
    if (!CHECK(commit.Begin(dir.c_str()))) return;
    const std::wstring prefix = std::wstring(commit.PathOf("s0").c_str());
    for (const auto& [name, content] : kStaged) WriteBytes(prefix.substr(0, prefix.size() - 2) + name, content);
    CHECK(commit.WriteSteps(Steps()));
    CHECK(PrepareThrough(commit, dir));
    std::size_t failed = 99;
    DWORD error = 0;
    CHECK(commit.Commit(failed, error));
    // log\x is empty and goes; log keeps the user's file and stays.
    const Tree after = TreeOf(dir);
    CHECK_THAT(after == kNew, Describe(after));
    Clear(dir);
  }
  // A step that cannot be done (something stands where a staged file goes; an earlier file held without sharing):
  // everything is put back, the folder made is gone, and so is the private folder.
  struct Obstacle {
    const char* name;
    std::size_t failedLine;
  } obstacles[] = {{"a file appeared at a place", 6}, {"an earlier file held", 2}};
  for (const Obstacle& obstacle : obstacles) {
    Plant(dir, kEarlier);
    InstallCommit commit;
    if (!CHECK(commit.Begin(dir.c_str()))) return;
    const std::wstring prefix = std::wstring(commit.PathOf("s0").c_str());
    for (const auto& [name, content] : kStaged) WriteBytes(prefix.substr(0, prefix.size() - 2) + name, content);
    CHECK(commit.WriteSteps(Steps()));
    CHECK(PrepareThrough(commit, dir));
    Tree expected = kEarlier;
    UniqueFile held;
    if (obstacle.failedLine == 6) {
      // data is made before the commit, then its file's place is taken before step 6.
      WriteBytes(dir + L"\\data\\c.txt", "someone's");
      expected[L"data"] = "<dir>";
      expected[L"data\\c.txt"] = "someone's";
    } else {
      held.reset(
          CreateFileW((dir + L"\\config\\old.cfg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    }
    std::size_t failed = 99;
    DWORD error = 0;
    CHECK_THAT(!commit.Commit(failed, error), obstacle.name);
    CHECK_THAT(failed == obstacle.failedLine,
               std::string(obstacle.name) + ": step " + std::to_string(failed) + ", error " + std::to_string(error));
    held.reset();
    const Tree after = TreeOf(dir);
    CHECK_THAT(after == expected, std::string(obstacle.name) + ": " + Describe(after));
    Clear(dir);
  }
  // A run that cannot commit (a file it could not write): what it made goes, the earlier installation stays whole.
  {
    Plant(dir, kEarlier);
    InstallCommit commit;
    if (!CHECK(commit.Begin(dir.c_str()))) return;
    CHECK(commit.WriteSteps(Steps()));
    CHECK(PrepareThrough(commit, dir));
    commit.Discard(Steps());
    const Tree after = TreeOf(dir);
    CHECK_THAT(after == kEarlier, "discarded before the commit: " + Describe(after));
    Clear(dir);
  }
}

// A killed run, at every step boundary: the journal with "commit" and the first k steps done (and k = all with
// "done", and with no "commit" at all). The next run's RecoverInstallFolder throws away what was staged before the
// commit (the earlier installation stays whole) and completes a commit that had begun (the new one is complete); a
// commit whose next step cannot be done is put back instead.
void TestRecoveryAtEveryStep() {
  check::Group("RecoverInstallFolder");
  const std::wstring dir = L"C:\\commit\\killed";
  const kit::List<JournalLine> steps = Steps();
  const std::wstring folder = dir + L"\\~velora.0000BEEF";
  for (std::size_t k = 0; k <= steps.size() + 1; ++k) {
    // Before "commit" (k = 0) the run may have made its folders and new files, or not yet; with "commit" it has.
    for (const int variant : {0, 1, 2}) {
      const bool obstacle = variant == 1;
      const bool committing = k > 0;
      const bool done = k == steps.size() + 1;
      // The obstacle takes the place of the last file before its step: only a commit that still has to place it
      // meets it.
      if (obstacle && (!committing || k > 7)) continue;
      if (variant == 2 && committing) continue;
      Plant(dir, kEarlier);
      CreateDirectoryW(folder.c_str(), nullptr);
      for (const auto& [name, content] : kStaged) WriteBytes(folder + L"\\" + name, content);
      if (committing || variant == 2) Prepare(dir, folder);
      std::string journal = BuildJournal(steps).c_str();
      if (committing) journal += kJournalCommitLine;
      for (std::size_t i = 0; i + 1 < k && i < steps.size(); ++i) DoStep(dir, folder, steps[i]);
      if (done) {
        DoStep(dir, folder, steps[steps.size() - 1]);
        journal += kJournalDoneLine;
      }
      Tree expected = !committing ? kEarlier : kNew;
      if (obstacle) {
        WriteBytes(dir + L"\\data\\c.txt", "someone's");
        expected = kEarlier;
        expected[L"data"] = "<dir>";
        expected[L"data\\c.txt"] = "someone's";
      }
      WriteBytes(folder + L"\\journal.txt", journal);
      RecoverInstallFolder(dir.c_str());
      const Tree after = TreeOf(dir);
      CHECK_THAT(after == expected, "steps done " + std::to_string(k == 0 ? 0 : k - 1) + (done ? " + done" : "") +
                                        (committing ? "" : " (no commit)") + (obstacle ? " (obstacle)" : "") +
                                        (variant == 2 ? " (new files written)" : "") + ": " + Describe(after));
      Clear(dir);
    }
  }
  // What this program cannot act on stays untouched: a journal of another kind, a private folder name that is a file.
  Plant(dir, kEarlier);
  CreateDirectoryW(folder.c_str(), nullptr);
  WriteBytes(folder + L"\\s0", "staged");
  WriteBytes(folder + L"\\journal.txt", "VeloraJournal 9\r\nP s0 b.txt\r\n");
  WriteBytes(dir + L"\\~velora.file", "a file");
  RecoverInstallFolder(dir.c_str());
  Tree expected = kEarlier;
  expected[L"~velora.0000BEEF"] = "<dir>";
  expected[L"~velora.0000BEEF\\s0"] = "staged";
  expected[L"~velora.0000BEEF\\journal.txt"] = "VeloraJournal 9\r\nP s0 b.txt\r\n";
  expected[L"~velora.file"] = "a file";
  const Tree after = TreeOf(dir);
  CHECK_THAT(after == expected, "unknown journal: " + Describe(after));
  Clear(dir);
}

// A stale folder an earlier version had where a new file goes: emptied by an S step, removed by a D step, and made
// again with its file by a rollback; a held stale file does not stop the commit and stays where it is.
void TestStaleFolderAndHeldStaleFile() {
  check::Group("InstallCommit stale");
  const std::wstring dir = L"C:\\commit\\stale";
  const Tree earlier = {{L"logo.png", "<dir>"}, {L"logo.png\\nested.png", "old"}, {L"held.log", "in use"}};
  for (const bool fail : {false, true}) {
    Plant(dir, earlier);
    InstallCommit commit;
    if (!CHECK(commit.Begin(dir.c_str()))) return;
    const std::wstring prefix = std::wstring(commit.PathOf("s0").c_str());
    WriteBytes(prefix, "new logo");
    kit::List<JournalLine> lines;
    lines.push_back({JournalStep::MoveStale, "a0", "logo.png\\nested.png"});
    lines.push_back({JournalStep::MoveStale, "a1", "held.log"});
    lines.push_back({JournalStep::RemoveFolder, "", "logo.png"});
    lines.push_back({JournalStep::Place, "s0", "logo.png"});
    // A step that cannot be done: something of someone else's stands where a staged file goes.
    if (fail) {
      WriteBytes(prefix.substr(0, prefix.size() - 2) + L"s9", "new other");
      WriteBytes(dir + L"\\other.png", "someone's");
      lines.push_back({JournalStep::Place, "s9", "other.png"});
    }
    CHECK(commit.WriteSteps(lines));
    UniqueFile held(CreateFileW((dir + L"\\held.log").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    std::size_t failed = 99;
    DWORD error = 0;
    const bool done = commit.Commit(failed, error);
    held.reset();
    CHECK_THAT(done == !fail, fail ? "a failed step" : "the commit");
    Tree expected = fail ? earlier : Tree{{L"logo.png", "new logo"}, {L"held.log", "in use"}};
    if (fail) expected[L"other.png"] = "someone's";
    const Tree after = TreeOf(dir);
    CHECK_THAT(after == expected, std::string(fail ? "rolled back: " : "committed: ") + Describe(after));
    Clear(dir);
  }
}

// A folder made relative to a held one: held itself from the start, never made over anything, one name only.
void TestMakeHeldFolder() {
  check::Group("MakeHeldFolder");
  const std::wstring dir = L"C:\\commit\\held";
  CreateDirectoryW(L"C:\\commit", nullptr);
  CreateDirectoryW(dir.c_str(), nullptr);
  {
    UniqueFile parent = HoldFolder(dir.c_str(), FinalPathOf(dir.c_str()));
    if (!CHECK(static_cast<bool>(parent))) return;
    UniqueFile made = MakeHeldFolder(parent.get(), L"new");
    CHECK(static_cast<bool>(made));
    CHECK((GetFileAttributesW((dir + L"\\new").c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0);
    CHECK_THAT(!MoveFileExW((dir + L"\\new").c_str(), (dir + L"\\moved").c_str(), 0), "renamed while held");
    struct Refused {
      const wchar_t* name;
      DWORD error;
    } refused[] = {{L"new", ERROR_ALREADY_EXISTS}, {L"a\\b", ERROR_INVALID_NAME}, {L"", ERROR_INVALID_NAME}};
    for (const Refused& r : refused) {
      SetLastError(0);
      const UniqueFile again = MakeHeldFolder(parent.get(), r.name);
      CHECK_THAT(!again && GetLastError() == r.error, "error " + std::to_string(GetLastError()));
    }
    made.reset();
    CHECK_THAT(MoveFileExW((dir + L"\\new").c_str(), (dir + L"\\moved").c_str(), 0) != FALSE, "renamed once let go");
  }
  Clear(dir);
}

}  // namespace

void TestInstallCommit() {
  TestMakeHeldFolder();
  TestCommitAndFailure();
  TestStaleFolderAndHeldStaleFile();
  TestRecoveryAtEveryStep();
}
