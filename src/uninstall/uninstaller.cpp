#include "uninstall/uninstaller.h"

#include <shellapi.h>

#include <cstdint>
#include "kit/text.h"

#include "checks/ask_user.h"
#include "checks/running_client.h"
#include "engine/install_commit.h"
#include "engine/install_plan.h"
#include "kit/argument_list.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "kit/system_proc.h"
#include "resources/resource.h"
#include "setup/setup_config.h"
#include "skin/CCommonDlg.h"
#include "uninstall/CUninstallDlg.h"
#include "uninstall/handover.h"
#include "uninstall/removal.h"
#include "uninstall/uninstall_plan.h"

namespace {

constexpr wchar_t kRecordName[] = L"uninstall.dat";
// Room for one byte more than a record of this edition, so that a longer file shows as one.
constexpr std::size_t kRecordBufferBytes = 1024;

// Libraries that Windows loads on demand come from the system folder only, never from the folder the uninstaller
// runs from (which a user may write to).
void RestrictDllSearch() {
  const auto restrict = VELORA_SYSTEM_PROC(L"kernel32", SetDefaultDllDirectories);
  if (restrict != nullptr) restrict(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// The uninstaller works from the system folder, so that neither it nor a program it starts keeps the install folder
// busy while it is removed.
void LeaveInstallFolder() {
  wchar_t system[MAX_PATH];
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n > 0 && n < MAX_PATH) SetCurrentDirectoryW(system);
}

int Ask(const wchar_t* text, int style) {
  CCommonDlg dialog(text, style, IDB_UNINSTALL_BACKGROUND);
  return static_cast<int>(dialog.DoModal(GetActiveWindow()));
}

// The folder of this program, in its long form; a drive root keeps its backslash.
kit::WideText OwnFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return kit::WideText();
  kit::WideText folder(path, n);
  const std::size_t slash = folder.rfind(L'\\');
  if (slash == kit::WideText::npos) return kit::WideText();
  folder.resize(slash == 2 ? 3 : slash);
  wchar_t longForm[MAX_PATH];
  const DWORD m = GetLongPathNameW(folder.c_str(), longForm, MAX_PATH);
  if (m > 0 && m < MAX_PATH) folder = kit::WideText(longForm, m);
  return folder;
}

RecordCheck ReadRecord(const kit::WideText& dir) {
  kit::WideText path = dir;
  if (path.empty() || path.back() != L'\\') path += L'\\';
  path += kRecordName;
  static_assert(
      kRecordBufferBytes > kRecordShortcutField + kRecordNameField + kRecordCommandField * kUninstallCommandCount,
      "the buffer holds a whole record and one byte more");
  std::uint8_t bytes[kRecordBufferBytes];
  DWORD size = 0;
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    const bool present = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    return CheckUninstallRecord(nullptr, 0, present, g_Setup);
  }
  while (size < sizeof bytes) {
    DWORD n = 0;
    if (!ReadFile(file.get(), bytes + size, static_cast<DWORD>(sizeof bytes - size), &n, nullptr) || n == 0) break;
    size += n;
  }
  return CheckUninstallRecord(bytes, size, true, g_Setup);
}

// The answer to a record that describes no installation of this edition; nothing has been removed.
int RefuseRecord(const RecordCheck& record, bool silent) {
  const bool missing = record.state == RecordState::Missing;
  if (!silent) Ask(missing ? kNothingToRemoveText : kRecordDamagedText, kMessageOk);
  return missing ? kExitNothingToRemove : kExitRecordDamaged;
}

// Everything after the hand-over (or, without a working copy, after the confirmation): the record read again,
// the running client, the removal and the closing notice.
int Uninstall(const kit::WideText& dir, bool silent, HandBack* handBack) {
  const auto finish = [handBack](int code) {
    if (handBack != nullptr) handBack->Report(code);
    return code;
  };
  UninstallJob job;
  job.dir = dir;
  job.handBack = handBack;
  char narrow[kPathBytes];
  // The setup program writes only folders whose path is code page 936 text of at most 259 bytes.
  if (dir.empty() || Narrow936(dir.c_str(), narrow, sizeof narrow) != NarrowOutcome::Ok) {
    return finish(RefuseRecord(RecordCheck{}, silent));
  }
  job.dirNarrow = narrow;
  job.record = ReadRecord(dir);
  if (job.record.state != RecordState::Usable) return finish(RefuseRecord(job.record, silent));

  if (ClientRunning()) {
    if (!silent && Ask(kClientRunningUninstallQuestion, kMessageYesNo) != kAnswerFirst) {
      return finish(kExitCancelled);
    }
    CloseRunningClient();  // a client that does not go keeps its files: they are reported as not removed
  }

  PrepareUninstallJob(job);
  if (silent) {
    UninstallWorker(&job);
  } else {
    CUninstallDlg progress(job);
    if (progress.DoModal(GetActiveWindow()) != CUninstallDlg::kWorkerDone) UninstallWorker(&job);
  }
  const int code = finish(ExitCodeForRemarks(job.remarks));
  if (!silent) Ask(FinishText(job.remarks).c_str(), kMessageOk);
  return code;
}

int RunWorkingCopy(const UninstallArgs& args) {
  if (!args.valid) return kExitNotFinished;
  HandBack handBack(args.reportPipe, args.original);
  if (!handBack.Valid()) return kExitNotFinished;
  return Uninstall(args.folder, args.silent, &handBack);
}

// The uninstaller as the registered commands start it, from the install folder.
int RunOriginal(bool silent) {
  const kit::WideText dir = OwnFolder();
  // A setup program killed while it committed an installation here left a journal: finished or undone first, this
  // program's own (running) file left as it is.
  if (!dir.empty()) RecoverInstallFolder(dir.c_str(), true);
  // Looked at before anything else, so that a folder without an installation is answered at once and no copy is
  // made for it; the working copy reads the record again before it acts.
  const RecordCheck record = dir.empty() ? RecordCheck{} : ReadRecord(dir);
  if (record.state != RecordState::Usable) return RefuseRecord(record, silent);
  if (!silent && Ask(kUninstallQuestion, kMessageYesNo) != kAnswerFirst) return kExitCancelled;

  // The working copy's windows may come to the front: this process had the user's attention until now.
  AllowSetForegroundWindow(ASFW_ANY);
  WorkingCopy copy;
  if (StartWorkingCopy(dir, silent, copy)) return WaitForWorkingCopy(copy);
  return Uninstall(dir, silent, nullptr);
}

}  // namespace

int RunUninstaller(HINSTANCE) {
  RestrictDllSearch();
  LeaveInstallFolder();
  const kit::ArgumentList args;
  const UninstallArgs parsed = ParseUninstallArgs(args.argc(), args.argv());
  if (parsed.mode == UninstallMode::WorkingCopy) return RunWorkingCopy(parsed);
  return RunOriginal(parsed.silent);
}
