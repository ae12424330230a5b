#include "uninstall/uninstall_plan.h"

#include <algorithm>
#include <cstring>

#include "engine/file_list.h"
#include "engine/install_plan.h"
#include "engine/worker_paths.h"
#include "kit/cp936_text.h"

namespace {

// The first NUL within `width` bytes, or width when there is none.
std::size_t FieldLength(const std::uint8_t* field, std::size_t width) {
  std::size_t n = 0;
  while (n < width && field[n] != 0) ++n;
  return n;
}

bool NameFieldUsable(const std::uint8_t* field, std::size_t width) {
  const std::size_t n = FieldLength(field, width);
  return n > 0 && n < width;
}

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    const char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

// Each folder on the way to `entry` ('\' separated): "a", "a\b" for "a\b\c.txt".
void AddFoldersOf(const kit::Text& entry, kit::List<kit::Text>& folders) {
  for (std::size_t at = cp936::FindChar(entry.c_str(), entry.size() + 1, '\\'); at != cp936::npos;
       at = cp936::FindChar(entry.c_str(), entry.size() + 1, '\\', at + 1)) {
    folders.push_back(entry.substr(0, at));
  }
}

std::size_t Depth(const kit::Text& folder) {
  std::size_t depth = 0;
  for (std::size_t at = cp936::FindChar(folder.c_str(), folder.size() + 1, '\\'); at != cp936::npos;
       at = cp936::FindChar(folder.c_str(), folder.size() + 1, '\\', at + 1)) {
    ++depth;
  }
  return depth;
}

bool NamedIn(const kit::List<kit::Text>& names, const kit::Text& name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const kit::Text& n) { return EqualsIgnoringAsciiCase(n.c_str(), name.c_str()); });
}

}  // namespace

// ---- the record ---------------------------------------------------------------------------------------------------

std::size_t ExpectedRecordSize(const SetupConfig& config) {
  const int count = config.UninstallCommands.count > 0 ? config.UninstallCommands.count : 0;
  return kRecordShortcutField + kRecordNameField + kRecordCommandField * static_cast<std::size_t>(count);
}

RecordCheck CheckUninstallRecord(const std::uint8_t* bytes, std::size_t size, bool present, const SetupConfig& config) {
  RecordCheck check;
  if (!present) return check;
  check.state = RecordState::Damaged;
  if (bytes == nullptr || size != ExpectedRecordSize(config)) return check;
  if (!NameFieldUsable(bytes, kRecordShortcutField) ||
      !NameFieldUsable(bytes + kRecordShortcutField, kRecordNameField)) {
    return check;
  }
  check.state = RecordState::Usable;
  // What this edition's setup program writes, built by the same code: a record agrees with it byte for byte or
  // not at all.
  const kit::List<std::uint8_t> ours = BuildUninstallRecord(
      config.ShortcutName, config.DisplayName, config.UninstallCommands.slots, config.UninstallCommands.count);
  constexpr std::size_t kNames = kRecordShortcutField + kRecordNameField;
  check.namesMatch = std::memcmp(bytes, ours.data(), kNames) == 0;
  check.commandsMatch = std::memcmp(bytes + kNames, ours.data() + kNames, size - kNames) == 0;
  return check;
}

// ---- commands -----------------------------------------------------------------------------------------------------

kit::List<UninstallCommandLine> BuildUninstallCommands(const SetupConfig& config, const RecordCheck& record,
                                                       const char* dir, bool on64BitWindows) {
  kit::List<UninstallCommandLine> commands;
  if (record.state != RecordState::Usable || !record.commandsMatch) return commands;
  kit::Text base = dir;
  if (!cp936::EndsWithChar(base.c_str(), base.size() + 1, '\\')) base += '\\';
  const auto& list = config.UninstallCommands;
  for (int k = 0; k < list.count; ++k) {
    if (k == kRecordTagField) continue;
    if (k == (on64BitWindows ? kIconTool32Field : kIconTool64Field)) continue;
    char line[kPathBytes];
    char program[kPathBytes];
    // The setup program's rule for installed commands: the program, joined to the install folder, in quotes; the
    // arguments unchanged.
    if (!BuildInstalledCommand(line, sizeof line, base.c_str(), list.slots[k].text) ||
        !JoinPath(program, sizeof program, base.c_str(), CommandProgram(list.slots[k].text).c_str())) {
      continue;
    }
    commands.push_back({program, line});
  }
  return commands;
}

kit::Text CommandProgram(const char* entry) {
  const std::size_t length = cp936::Length(entry, kPathBytes);
  const std::size_t blank = cp936::FindChar(entry, kPathBytes, ' ');
  return kit::Text(entry, blank == cp936::npos ? length : blank);
}

// ---- names --------------------------------------------------------------------------------------------------------

kit::Text UninstallKeyPath(const SetupConfig& config) { return kit::Text(kUninstallKeyPrefix) + config.DisplayName; }

// ---- files and folders --------------------------------------------------------------------------------------------

bool IsPlainRelativeEntry(const char* entry) {
  const std::size_t length = cp936::Length(entry, kPathBytes);
  if (length == 0 || length >= kPathBytes) return false;
  if (entry[0] == '/' || entry[0] == '\\' || cp936::FindChar(entry, kPathBytes, ':') != cp936::npos) return false;
  std::size_t partStart = 0;
  for (std::size_t i = 0;; i += cp936::CharLength(entry, i, kPathBytes)) {
    const bool end = i >= length;
    if (end || entry[i] == '/' || entry[i] == '\\') {
      const kit::Text part(entry + partStart, i - partStart);
      if (part.empty() || part == "." || part == "..") return false;
      if (end) return true;
      partStart = i + 1;
    }
  }
}

RemovalPlan BuildRemovalPlan(const SetupConfig& config, const kit::List<kit::Text>& listed) {
  RemovalPlan plan;
  plan.ownFile = config.UninstallerName;
  kit::List<kit::Text> folders;
  const auto& table = config.PayloadTable;
  for (int i = 0; i < table.count; ++i) {
    const char* entry = table.slots[i].text;
    if (!IsPlainRelativeEntry(entry)) continue;
    char relative[kPathBytes];
    std::memcpy(relative, entry, cp936::Length(entry, kPathBytes) + 1);
    cp936::ReplaceChar(relative, sizeof relative, '/', '\\');
    if (EqualsIgnoringAsciiCase(relative, config.UninstallerName)) {
      plan.ownFile = relative;  // as the payload spells it
      continue;
    }
    plan.files.emplace_back(relative);
    AddFoldersOf(relative, folders);
  }
  // The list goes before the record: while the record is there, an interrupted uninstall can be run again, and the
  // list tells that run what else to remove.
  plan.lastFiles.emplace_back(kFileListName);
  plan.lastFiles.emplace_back(kRecordFileName);
  const std::size_t payloadFiles = plan.files.size();
  for (const kit::Text& path : listed) {
    if (!IsListablePath(path.c_str(), path.size()) || EqualsIgnoringAsciiCase(path.c_str(), plan.ownFile.c_str()) ||
        NamedIn(plan.lastFiles, path)) {
      continue;
    }
    // Compared with the payload only: a list is bounded in size, and a name it repeats is simply absent the second
    // time.
    const bool inPayload = std::any_of(plan.files.begin(), plan.files.begin() + payloadFiles, [&](const kit::Text& f) {
      return EqualsIgnoringAsciiCase(f.c_str(), path.c_str());
    });
    if (inPayload) continue;
    plan.files.push_back(path);
    AddFoldersOf(path, folders);
  }
  // Deepest first, each once: sorting keeps this quick for the longest list.
  std::sort(folders.begin(), folders.end(), [](const kit::Text& a, const kit::Text& b) {
    const std::size_t da = Depth(a);
    const std::size_t db = Depth(b);
    return da != db ? da > db : std::strcmp(a.c_str(), b.c_str()) < 0;
  });
  for (const kit::Text& folder : folders) {
    if (plan.folders.empty() || !(plan.folders.back() == folder)) plan.folders.push_back(folder);
  }
  return plan;
}

// ---- folders and registry values ----------------------------------------------------------------------------------

bool IsDriveRoot(const kit::WideText& dir) {
  if (dir.size() >= 2 && IsAsciiLetter(dir[0]) && dir[1] == L':') {
    return dir.size() == 2 || (dir.size() == 3 && (dir[2] == L'\\' || dir[2] == L'/'));
  }
  if (dir.size() > 2 && dir[0] == L'\\' && dir[1] == L'\\') {
    // \\server\share, with or without one trailing separator: at most one separator after the server's.
    const kit::WideText rest = WithoutTrailingSeparators(dir.substr(2));
    const std::size_t first = rest.find(L'\\');
    return first != kit::WideText::npos && first > 0 && rest.find(L'\\', first + 1) == kit::WideText::npos &&
           first + 1 < rest.size();
  }
  return false;
}

// ---- outcome ------------------------------------------------------------------------------------------------------

int ExitCodeForRemarks(unsigned remarks) {
  remarks &= kRemarkAll;
  return remarks == 0 ? kExitUninstalled : kExitRemarks + static_cast<int>(remarks);
}

kit::WideText FinishText(unsigned remarks) {
  remarks &= kRemarkAll;
  if (remarks == 0) return kUninstalledText;
  // Three lines fit the message: the headline and the two remarks that matter most to the user.
  kit::List<const wchar_t*> lines;
  if (remarks & kRemarkNotRemoved) lines.push_back(kRemarkNotRemovedText);
  if (remarks & kRemarkAtRestart) lines.push_back(kRemarkAtRestartText);
  if (remarks & kRemarkCommandsRefused) {
    lines.push_back(kRemarkCommandsRefusedText);
  } else if (remarks & kRemarkNamesRefused) {
    lines.push_back(kRemarkNamesRefusedText);
  }
  if (remarks & kRemarkLinks) lines.push_back(kRemarkLinksText);
  kit::WideText text = kUninstalledWithRemarksHeadline;
  for (std::size_t i = 0; i < lines.size() && i < 2; ++i) text += kit::WideText(L"\n") + lines[i];
  return text;
}

// ---- command line -------------------------------------------------------------------------------------------------

namespace {

bool IsSilentSwitch(const wchar_t* arg) {
  return (arg[0] == L'-' || arg[0] == L'/') && (arg[1] == L's' || arg[1] == L'S') && arg[2] == L'\0';
}

bool ParseHandleValue(const wchar_t* text, std::uint32_t& value) {
  std::uint64_t n = 0;
  std::size_t digits = 0;
  for (; text[digits] != L'\0'; ++digits) {
    if (text[digits] < L'0' || text[digits] > L'9' || digits >= 10) return false;
    n = n * 10 + static_cast<std::uint64_t>(text[digits] - L'0');
  }
  if (digits == 0 || n == 0 || n > 0xFFFFFFFFull) return false;
  value = static_cast<std::uint32_t>(n);
  return true;
}

}  // namespace

UninstallArgs ParseUninstallArgs(int argc, const wchar_t* const* argv) {
  UninstallArgs args;
  if (argv == nullptr || argc < 2 || argv[1] == nullptr) return args;
  if (IsSilentSwitch(argv[1])) {
    args.mode = UninstallMode::Silent;
    args.silent = true;
    return args;
  }
  if (kit::WideText(argv[1]) != kWorkingCopySwitch) return args;  // anything else: the user is asked first
  args.mode = UninstallMode::WorkingCopy;
  args.valid = false;
  if (argc != 6 || argv[2] == nullptr || argv[3] == nullptr || argv[4] == nullptr || argv[5] == nullptr) return args;
  const kit::WideText how = argv[2];
  if (how != L"s" && how != L"w") return args;
  args.silent = how == L"s";
  if (!ParseHandleValue(argv[3], args.reportPipe) || !ParseHandleValue(argv[4], args.original)) return args;
  args.folder = argv[5];
  args.valid = !args.folder.empty();
  return args;
}

kit::WideText WorkingCopyArguments(bool silent, std::uint32_t reportPipe, std::uint32_t original,
                                   const kit::WideText& folder) {
  kit::WideText quoted = folder;
  if (!quoted.empty() && quoted.back() == L'\\') quoted += L'\\';
  return kit::WideText(kWorkingCopySwitch) + (silent ? L" s " : L" w ") + kit::Decimal<wchar_t>(reportPipe) + L" " +
         kit::Decimal<wchar_t>(original) + L" \"" + quoted + L"\"";
}
