#include "engine/install_journal.h"

#include <cstring>

#include "engine/file_list.h"

namespace {

constexpr std::size_t kMaxNameDigits = 5;

// The text of one line [begin, end) without its CR LF.
struct LineView {
  const char* text;
  std::size_t length;
  bool Is(const char* word) const { return length == std::strlen(word) && std::memcmp(text, word, length) == 0; }
};

bool ParseStepLine(const LineView& line, JournalLine& out) {
  if (line.length < 3 || line.text[1] != ' ') return false;
  const char kind = line.text[0];
  const char* rest = line.text + 2;
  std::size_t restLength = line.length - 2;
  switch (kind) {
    case 'F':
    case 'W':
    case 'D':
    case 'E':
      if (!IsPlainRelativePath(rest, restLength)) return false;
      out.step = kind == 'F'   ? JournalStep::MakeFolder
                 : kind == 'W' ? JournalStep::WriteNew
                 : kind == 'D' ? JournalStep::RemoveFolder
                               : JournalStep::DropFolder;
      out.name = kit::Text();
      out.path = kit::Text(rest, restLength);
      return true;
    case 'M':
    case 'S':
    case 'P': {
      const void* blank = std::memchr(rest, ' ', restLength);
      if (blank == nullptr) return false;
      const std::size_t nameLength = static_cast<std::size_t>(static_cast<const char*>(blank) - rest);
      if (!IsJournalName(rest, nameLength)) return false;
      const char* path = rest + nameLength + 1;
      const std::size_t pathLength = restLength - nameLength - 1;
      if (!IsPlainRelativePath(path, pathLength)) return false;
      out.step = kind == 'M' ? JournalStep::MoveAside : kind == 'S' ? JournalStep::MoveStale : JournalStep::Place;
      out.name = kit::Text(rest, nameLength);
      out.path = kit::Text(path, pathLength);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

bool IsPlainRelativePath(const char* path, std::size_t length) { return IsListablePath(path, length); }

bool IsJournalName(const char* name, std::size_t length) {
  if (length < 2 || length > 1 + kMaxNameDigits || (name[0] != 's' && name[0] != 'a')) return false;
  for (std::size_t i = 1; i < length; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

kit::Text BuildJournal(const kit::List<JournalLine>& lines) {
  kit::Text text(kJournalHeader);
  text += "\r\n";
  for (const JournalLine& line : lines) {
    const bool named =
        line.step == JournalStep::MoveAside || line.step == JournalStep::MoveStale || line.step == JournalStep::Place;
    if (!IsPlainRelativePath(line.path.c_str(), line.path.size())) continue;
    if (named && !IsJournalName(line.name.c_str(), line.name.size())) continue;
    text += static_cast<char>(line.step);
    text += ' ';
    if (named) {
      text += line.name;
      text += ' ';
    }
    text += line.path;
    text += "\r\n";
  }
  return text;
}

bool ParseJournal(const char* text, std::size_t size, Journal& journal) {
  journal = Journal();
  bool sawHeader = false;
  bool sawLine = false;
  std::size_t start = 0;
  while (start < size) {
    std::size_t end = start;
    while (end + 1 < size && !(text[end] == '\r' && text[end + 1] == '\n')) ++end;
    if (end + 1 >= size) break;  // no CR LF: the run ended while writing this line
    const LineView line = {text + start, end - start};
    start = end + 2;
    sawLine = true;
    if (!sawHeader) {
      if (!line.Is(kJournalHeader)) return false;
      sawHeader = true;
    } else if (journal.done) {
      return false;  // nothing follows "done"
    } else if (line.Is("commit")) {
      if (journal.committing) return false;
      journal.committing = true;
    } else if (line.Is("done")) {
      if (!journal.committing) return false;
      journal.done = true;
    } else {
      if (journal.committing) return false;  // every step is written before the commit starts
      JournalLine step = {JournalStep::MakeFolder, kit::Text(), kit::Text()};
      if (!ParseStepLine(line, step)) return false;
      journal.lines.push_back(step);
    }
  }
  // Not one whole line: the run ended before its journal was written, so before anything could change.
  return sawHeader || !sawLine;
}

Recovery DecideRecovery(bool parsed, const Journal& journal) {
  if (!parsed) return Recovery::Leave;
  if (journal.done) return Recovery::Finish;
  if (journal.committing) return Recovery::Complete;
  return Recovery::Discard;
}
