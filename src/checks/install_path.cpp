#include "checks/install_path.h"

#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include "kit/text.h"

#include "checks/install_lock.h"
#include "checks/running_client.h"
#include "engine/file_ops.h"
#include "engine/install_plan.h"
#include "engine/worker_paths.h"
#include "kit/cp936.h"
#include "kit/cp936_text.h"
#include "kit/handles.h"
#include "setup/edition.h"
#include "setup/install_dir.h"
#include "setup/setup_config.h"

namespace {

constexpr std::size_t kMaxPathText = kPathBytes - 1;  // 259: characters of the path box, bytes of InstallDir
constexpr std::size_t kShownPathChars = 2 * kPathBytes;
constexpr wchar_t kInstallLocationValue[] = L"InstallLocation";

// Replaces InstallDir by text (NUL-terminated, at most 259 bytes), clearing the rest of the buffer.
void StoreInstallDir(const char* text) {
  std::memset(g_Setup.InstallDir, 0, sizeof g_Setup.InstallDir);
  std::memcpy(g_Setup.InstallDir, text, cp936::Length(text, kMaxPathText));
}

// InstallDir widened; false (out "") when the buffer holds no terminated text.
bool WidenInstallDir(wchar_t* out, std::size_t cap) {
  out[0] = L'\0';
  if (cp936::Length(g_Setup.InstallDir, kPathBytes) >= kPathBytes) return false;
  return Widen936(g_Setup.InstallDir, out, cap);
}

// dir as the install worker will use it (trailing blanks cut, '\' separators, no trailing separator), widened.
kit::WideText FinalFormWide(const char* dir) {
  char work[kPathBytes];
  const std::size_t length = cp936::Length(dir, kMaxPathText);
  std::memcpy(work, dir, length);
  work[length] = '\0';
  CutTrailingBlanks(work);
  MakeFinalForm(work);
  return Widen936(kit::Text(work));
}

FolderVerdict InstallDirVerdict() {
  return JudgeInstallFolder(g_Setup.InstallDir,
                            LongestEntryBytes(g_Setup.PayloadTable.slots, g_Setup.PayloadTable.count));
}

// Takes the path box's text into text and writes InstallDir from it, dropping one trailing separator from InstallDir
// only. False, with InstallDir untouched, when the box held more than 259 characters, when the narrow form needs
// more than 259 bytes, or when the cut-off policy would have shortened it: each would install somewhere else than
// the box says. A null box text is an empty one.
bool TakePathText(const wchar_t* boxText, UnknownCharPolicy policy, wchar_t (&text)[kPathBytes + 1]) {
  const std::size_t length = boxText == nullptr ? 0 : kit::BoundedLength(boxText, kPathBytes + 1);
  if (length > kMaxPathText) {
    text[0] = L'\0';
    return false;
  }
  std::wmemcpy(text, boxText, length);
  text[length] = L'\0';
  char narrow[kPathBytes];
  if (NarrowPathText(text, narrow, sizeof narrow, policy) != PathTextFit::Ok) return false;
  const std::size_t last = cp936::LastCharIndex(narrow, sizeof narrow);
  if (last != cp936::npos && cp936::EndsWithChar(narrow, sizeof narrow, '\\')) narrow[last] = '\0';
  StoreInstallDir(narrow);
  return true;
}

StepVerdict Refuse(const CheckStepSpec& checkStep, const AskUser& ask) {
  ask(checkStep.message, kMessageOk);
  return StepVerdict::Stay;
}

StepVerdict RequireThat(bool condition, const CheckStepSpec& checkStep, const AskUser& ask) {
  return condition ? StepVerdict::Pass : Refuse(checkStep, ask);
}

CheckResult RunChecks(const CheckSequence& sequence, bool consentTicked, const wchar_t* boxText, const AskUser& ask) {
  // The path the folder and space checks look at: InstallDir widened (one-click) or the path box text, which
  // keeps a trailing backslash the user typed.
  wchar_t path[kPathBytes + 1] = {};
  return RunCheckSequence(sequence, [&](const CheckStepSpec& checkStep) {
    switch (checkStep.step) {
      case CheckStep::CloseClientWindows:
        return CloseRunningClientWindows(ask) ? StepVerdict::ClientKept : StepVerdict::Pass;
      case CheckStep::TerminateClient:
        return TerminateRunningClient(ask) ? StepVerdict::ClientKept : StepVerdict::Pass;
      case CheckStep::RequireConsent:
        return RequireThat(consentTicked, checkStep, ask);
      case CheckStep::CreateInstallDirFolders:
        // Only a folder on a drive: an empty or drive-relative one would install relative to wherever the process
        // happens to stand, and a network path never passes the free-space check, which reads a drive letter.
        return RequireThat(
            HasDriveForm(g_Setup.InstallDir) && WidenInstallDir(path, kPathBytes + 1) && CreateFolderPath(path),
            checkStep, ask);
      case CheckStep::ReadPathCutAtUnknown:
        return RequireThat(TakePathText(boxText, UnknownCharPolicy::CutText, path), checkStep, ask);
      case CheckStep::ReadPathQuestionMark:
        return RequireThat(TakePathText(boxText, UnknownCharPolicy::QuestionMark, path), checkStep, ask);
      case CheckStep::RefuseIllegalChars:
        return RequireThat(!HasIllegalPathChars(g_Setup.InstallDir), checkStep, ask);
      case CheckStep::RequireDrivePath:
        return RequireThat(EnsureDrivePath(path), checkStep, ask);
      case CheckStep::RequireFreeSpace:
        return RequireThat(!IsBelowMinFreeSpace(FreeSpaceMiB(path)), checkStep, ask);
      case CheckStep::ConfirmOverwrite:
        if (!PathFileExistsW(path)) return StepVerdict::Pass;
        return ask(checkStep.message, kMessageYesNo) == kAnswerFirst ? StepVerdict::Pass : StepVerdict::Stay;
      case CheckStep::RefuseIllegalNames:
        return RequireThat(InstallDirVerdict() != FolderVerdict::IllegalName, checkStep, ask);
      case CheckStep::RequireInstallableDir: {
        const FolderVerdict verdict = InstallDirVerdict();
        return RequireThat(verdict != FolderVerdict::DriveRoot && verdict != FolderVerdict::TooLong &&
                               !FileStandsInTheWay(g_Setup.InstallDir),
                           checkStep, ask);
      }
      case CheckStep::TakeInstallLock:
        return RequireThat(TakeInstallLock(), checkStep, ask);
    }
    return StepVerdict::Stay;
  });
}

}  // namespace

PathTextFit NarrowPathText(const wchar_t* text, char* out, std::size_t cap, UnknownCharPolicy policy) {
  if (cap == 0) return PathTextFit::TooLong;
  std::size_t used = 0;
  for (std::size_t i = 0; text[i] != L'\0';) {
    // A surrogate pair is one character: it becomes one '?' or ends the text once.
    const int units = (IS_HIGH_SURROGATE(text[i]) && IS_LOW_SURROGATE(text[i + 1])) ? 2 : 1;
    char bytes[8];
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, text + i, units, bytes, sizeof bytes, nullptr,
                                &usedDefault);
    if (n <= 0 || usedDefault) {
      if (policy == UnknownCharPolicy::CutText) {
        out[used] = '\0';
        return PathTextFit::Cut;
      }
      bytes[0] = '?';
      n = 1;
    }
    if (used + static_cast<std::size_t>(n) > cap - 1) {
      out[0] = '\0';
      return PathTextFit::TooLong;
    }
    std::memcpy(out + used, bytes, static_cast<std::size_t>(n));
    used += static_cast<std::size_t>(n);
    i += static_cast<std::size_t>(units);
  }
  out[used] = '\0';
  return PathTextFit::Ok;
}

float FreeSpaceMiB(const wchar_t* path) {
  if (path == nullptr || path[0] == L'\0') return 0.0f;  // no drive at all, not the current one
  const wchar_t drive[3] = {path[0], path[1], L'\0'};
  ULARGE_INTEGER totalFree = {};
  if (!GetDiskFreeSpaceExW(drive, nullptr, nullptr, &totalFree)) return 0.0f;
  return MiBFromBytes(totalFree.QuadPart);
}

bool FileStandsInTheWay(const char* dir) {
  const kit::WideText path = FinalFormWide(dir);
  // Every folder on the way, the root's own parts left out ("C:", "\\server"), and the folder itself.
  for (std::size_t end = 3; end <= path.size(); ++end) {
    if (end < path.size() && path[end] != L'\\') continue;
    const DWORD attributes = GetFileAttributesW(path.substr(0, end).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return true;
  }
  return false;
}

bool CanHoldInstallation(const char* dir) {
  return JudgeInstallFolder(dir, LongestEntryBytes(g_Setup.PayloadTable.slots, g_Setup.PayloadTable.count)) ==
             FolderVerdict::Usable &&
         !FileStandsInTheWay(dir);
}

bool HasRoomForInstallation(const char* dir, std::uint64_t bytesNeeded) {
  kit::WideText folder = FinalFormWide(dir);
  // The walk up stops at the drive ("C:") or the share ("\\server\share"): above that lies the current drive, whose
  // space says nothing about a disk that cannot be reached.
  std::size_t root = kit::WideText::npos;
  if (folder.size() >= 2 && folder[1] == L':') {
    root = 2;
  } else if (folder.StartsWith(L"\\\\")) {
    const std::size_t server = folder.find(L'\\', 2);
    if (server != kit::WideText::npos) root = std::min(folder.find(L'\\', server + 1), folder.size());
  }
  if (root == kit::WideText::npos || folder.size() < root) return false;
  while (folder.size() > root && !PathIsDirectoryW(folder.c_str())) {
    const std::size_t separator = folder.rfind(L'\\');
    folder.resize(separator == kit::WideText::npos || separator < root ? root : separator);
  }
  // GetDiskFreeSpaceExW wants a folder ending in a separator ("C:\", "\\server\share\").
  if (folder.back() != L'\\') folder += L'\\';
  ULARGE_INTEGER available = {};
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return false;
  return available.QuadPart >= bytesNeeded;
}

bool EnsureDrivePath(const wchar_t* path) { return HasDriveForm(g_Setup.InstallDir) && CreateFolderPath(path); }

bool LoadPreviousInstallDir() {
  const kit::WideText keyName = Widen936(kit::Text(kUninstallKeyPrefix) + g_Setup.DisplayName);
  UniqueKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.put()) !=
      ERROR_SUCCESS) {
    return false;
  }
  // Room for 260 characters as the value may have them, plus the terminator added below for a value stored
  // without one.
  wchar_t value[kPathBytes + 1] = {};
  DWORD type = REG_NONE;
  DWORD size = kPathBytes * sizeof(wchar_t);
  if (RegQueryValueExW(key.get(), kInstallLocationValue, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
      ERROR_SUCCESS) {
    return false;  // missing, or longer than the buffer
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  value[size / sizeof(wchar_t)] = L'\0';
  char narrow[kPathBytes];
  // An empty value names no earlier location, and one the code page cannot hold would name another folder.
  if (Narrow936(value, narrow, sizeof narrow) != NarrowOutcome::Ok || narrow[0] == '\0') return false;
  StoreInstallDir(narrow);
  return true;
}

// The chosen folder + "\" (unless it already ends in one) + the install folder name, as InstallDir. False, with
// InstallDir untouched, when the result would not fit: a shortened path would name some other folder.
bool TakeBrowsedFolder(const wchar_t* folder) {
  char composed[kPathBytes];
  // A character outside the code page becomes '?', the code page's default character: the box then shows it, and
  // both commits refuse it as an illegal character.
  if (Narrow936(folder, composed, sizeof composed) == NarrowOutcome::TooLong) return false;
  const char* name = (g_Setup.InstallFolderName != nullptr && g_Setup.InstallFolderName[0] != '\0')
                         ? g_Setup.InstallFolderName
                         : kEditionFallbackFolderName;
  const std::size_t length = cp936::Length(composed, sizeof composed);
  // By characters: 禱 (B6 5C) at the end is not a separator.
  const bool addSeparator = !cp936::EndsWithChar(composed, sizeof composed, '\\');
  const std::size_t nameLength = std::strlen(name);
  const std::size_t total = length + (addSeparator ? 1 : 0) + nameLength;
  if (total > kMaxPathText) return false;
  std::size_t at = length;
  if (addSeparator) composed[at++] = '\\';
  std::memcpy(composed + at, name, nameLength);
  composed[total] = '\0';
  StoreInstallDir(composed);
  return true;
}

kit::WideText InstallDirText() {
  wchar_t shown[kShownPathChars];
  WidenInstallDir(shown, kShownPathChars);
  return shown;
}

CheckResult CheckQuickInstall(bool consentTicked, const AskUser& ask) {
  return RunChecks(kQuickInstallSequence, consentTicked, nullptr, ask);
}

CheckResult CheckCustomInstall(const wchar_t* boxText, const AskUser& ask) {
  return RunChecks(kCustomInstallSequence, true, boxText, ask);
}

CheckResult CheckCustomInstallEnter(const wchar_t* boxText, const AskUser& ask) {
  return RunChecks(kCustomInstallEnterSequence, true, boxText, ask);
}
