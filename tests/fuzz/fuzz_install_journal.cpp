// A commit journal found in an install folder, any bytes of any size: ParseJournal and DecideRecovery.
//
// Input layout: the journal file's bytes, all of them (an exactly sized copy, so a read past its end is a finding).
// Invariants: every line the parser accepts is a step this program can act on (a plain relative path, a valid
// private-folder name for M and P), what it builds again from them parses to the same steps, and the decision
// follows "commit" and "done" alone.
#include <cstring>
#include <string>
#include <vector>

#include "engine/install_journal.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputScope scope(data, size);
  std::vector<char> exact(data, data + size);
  Journal journal;
  const bool parsed = ParseJournal(exact.data(), exact.size(), journal);
  const Recovery recovery = DecideRecovery(parsed, journal);
  constexpr const char* kFn = "ParseJournal";
  if (!parsed) {
    FUZZ_CHECK("DecideRecovery", recovery == Recovery::Leave);
    return 0;
  }
  FUZZ_CHECK(kFn, !journal.done || journal.committing);
  for (const JournalLine& line : journal.lines) {
    FUZZ_CHECK(kFn, IsPlainRelativePath(line.path.c_str(), line.path.size()));
    FUZZ_CHECK(kFn, line.path.size() <= 259);
    FUZZ_CHECK(kFn, std::strlen(line.path.c_str()) == line.path.size());
    const std::string path(line.path.c_str(), line.path.size());
    FUZZ_CHECK(kFn, path.find("..\\") != 0 && path.find(':') == std::string::npos);
    const bool named =
        line.step == JournalStep::MoveAside || line.step == JournalStep::MoveStale || line.step == JournalStep::Place;
    FUZZ_CHECK(kFn, named == IsJournalName(line.name.c_str(), line.name.size()));
  }
  // Built again, the steps read back the same.
  const kit::Text rebuilt = BuildJournal(journal.lines);
  Journal again;
  FUZZ_CHECK("BuildJournal", ParseJournal(rebuilt.c_str(), rebuilt.size(), again));
  FUZZ_CHECK("BuildJournal", again.lines.size() == journal.lines.size() && !again.committing);
  for (std::size_t i = 0; i < again.lines.size(); ++i) {
    FUZZ_CHECK("BuildJournal", again.lines[i].step == journal.lines[i].step &&
                                   again.lines[i].path == journal.lines[i].path &&
                                   again.lines[i].name == journal.lines[i].name);
  }
  const Recovery expected =
      journal.done ? Recovery::Finish : (journal.committing ? Recovery::Complete : Recovery::Discard);
  FUZZ_CHECK("DecideRecovery", recovery == expected);
  return 0;
}
