#include "engine/install_worker.h"

#include <shlwapi.h>

#include <cstring>
#include "kit/list.h"
#include "kit/text.h"

#include "engine/file_ops.h"
#include "engine/install_job.h"
#include "engine/install_log.h"
#include "engine/install_plan.h"
#include "engine/launches.h"
#include "engine/payload_view.h"
#include "engine/previous_install.h"
#include "engine/registry.h"
#include "engine/shortcuts.h"
#include "engine/uninstall_record.h"
#include "engine/worker_paths.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "kit/thread_pool.h"
#include "kit/work_order.h"
#include "resources/resource.h"
#include "setup/edition.h"
#include "setup/setup_config.h"

namespace {

constexpr DWORD kPauseBeforeExtractionMs = 1000;

void NoteFailure(WriteFailure kind) { InstallFailures.fetch_or(kind, std::memory_order_relaxed); }

// workerDir + tail, widened; false when it does not fit.
bool WidePath(const char* workerDir, const char* tail, wchar_t (&out)[kPathBytes]) {
  char path[kPathBytes];
  return JoinPath(path, sizeof path, workerDir, tail) && Widen936(path, out, kPathBytes);
}

// Stale files exist only where this product was installed before: a folder that holds its record or its client. In
// any other folder the listed names (data/, log/, tmp/...) belong to someone else.
bool HoldsEarlierInstallation(const InstallJob& job) {
  for (const char* mark : kEarlierInstallationMarks) {
    wchar_t path[kPathBytes];
    if (!WidePath(job.workerDir, mark, path)) continue;
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
      return true;
    }
  }
  return false;
}

void DeleteStaleEntries(const InstallJob& job) {
  const auto& list = job.config->DeleteList;
  for (int i = 0; i < list.count; ++i) {
    const char* entry = list.slots[i].text;
    wchar_t widePath[kPathBytes];
    // A path that does not fit names nothing of ours.
    if (!WidePath(job.workerDir, WithoutLeadingSlash(entry), widePath)) continue;
    if (IsLink(widePath)) {
      // A listed name that is a link goes as a link, so that the payload makes a real folder in its place. Where
      // the link cannot be removed it stays, and the payload refuses every path through it.
      RemoveLinkItself(widePath);
    } else if (NamesFolder(entry)) {
      if (PathFileExistsW(widePath)) DeleteFolderTree(widePath);
    } else {
      DeleteFileW(widePath);
    }
  }
}

// True when a folder on the way from the install folder to entry's folder (its first folderLength bytes) is a link:
// writing there would write wherever the link points (a planted config -> C:\Windows). The install folder itself is
// the user's choice and is not looked at.
bool FolderPassesThroughLink(const char* workerDir, const char* entry, std::size_t folderLength) {
  for (const std::size_t end : ComponentEnds(entry)) {
    if (end > folderLength) break;
    char part[kPathBytes];
    if (end >= sizeof part) continue;
    std::memcpy(part, entry, end);
    part[end] = '\0';
    wchar_t path[kPathBytes];
    if (WidePath(workerDir, part, path) && IsLink(path)) return true;
  }
  return false;
}

// The length of entry's folder part: up to its last separator, 0 for a file in the install folder itself.
std::size_t FolderPartLength(const char* entry) {
  std::size_t folderLength = 0;
  for (const std::size_t end : ComponentEnds(entry)) {
    if (entry[end] != '\0') folderLength = end;
  }
  return folderLength;
}

// One payload entry on its way: where it goes, its bytes, and how far it got. The folder pass fills it in table
// order; the writes run on several threads, each on its own entries; the log is written afterwards in table order.
// Plain data, zeroed before each use: a zeroed entry is one still to be written.
struct PayloadWrite {
  enum class Step { Write, PathTooLong, LinkRefused };
  Step step;
  char path[kPathBytes];
  wchar_t widePath[kPathBytes];
  PayloadView::Bytes bytes;
  WriteOutcome outcome;
};

// The installation's entries, in table order, and the order they are written in. Only the worker uses them, one
// installation at a time.
PayloadWrite g_payloadWrites[kPayloadCount];
int g_writeOrder[kPayloadCount];

// What ExtractResource would write for these bytes: a missing resource gives an empty file.
WriteOutcome WritePayloadEntry(const PayloadWrite& entry) {
  if (!entry.bytes.found) return WriteFileReplacing(entry.widePath, nullptr, 0, LinkAtPath::Refuse);
  if (entry.bytes.data == nullptr && entry.bytes.size != 0) return {WriteStage::Open, ERROR_RESOURCE_DATA_NOT_FOUND};
  return WriteFileReplacing(entry.widePath, entry.bytes.data, entry.bytes.size, LinkAtPath::Refuse);
}

// The folder pass, in table order. The entries of one folder follow each other, so each folder is looked at for
// links and made once, for its first file; a link at a file's own place is refused by the write, which never opens
// what is there and asks only when something is.
void PreparePayload(const InstallJob& job, const PayloadView& view, PayloadWrite* entries) {
  const char* workerDir = job.workerDir;
  const auto& table = job.config->PayloadTable;
  // The entry whose folder part was last checked and made, and that part's length.
  const char* readyEntry = nullptr;
  std::size_t readyLength = 0;
  for (int i = 0; i < table.count && i < kPayloadCount; ++i) {
    const char* name = table.slots[i].text;
    PayloadWrite& entry = entries[i];
    if (!JoinPath(entry.path, sizeof entry.path, workerDir, name) ||
        !Widen936(entry.path, entry.widePath, kPathBytes)) {
      entry.step = PayloadWrite::Step::PathTooLong;
      continue;
    }
    const std::size_t folderLength = FolderPartLength(name);
    const bool sameFolder =
        readyEntry != nullptr && readyLength == folderLength && std::memcmp(readyEntry, name, folderLength) == 0;
    if (!sameFolder) {
      readyEntry = nullptr;
      if (FolderPassesThroughLink(workerDir, name, folderLength)) {
        entry.step = PayloadWrite::Step::LinkRefused;
        continue;
      }
      if (CreateFolderPath(entry.widePath)) {
        readyEntry = name;
        readyLength = folderLength;
      }
    }
    entry.bytes = view.Find(static_cast<WORD>(IDR_PAYLOAD_FIRST + i), L"IVL");
  }
}

// Every failure in table order, whichever thread met it and when.
void LogPayloadFailures(const InstallJob& job, const PayloadWrite* entries) {
  const auto& table = job.config->PayloadTable;
  for (int i = 0; i < table.count && i < kPayloadCount; ++i) {
    const PayloadWrite& entry = entries[i];
    switch (entry.step) {
      case PayloadWrite::Step::PathTooLong:
        InstallLog(InstallLog::Mode::Append)
            .FileNotWritten(Widen936(BackslashForm(table.slots[i].text)).c_str(),
                            {WriteStage::Open, ERROR_FILENAME_EXCED_RANGE});
        break;
      case PayloadWrite::Step::LinkRefused:
        InstallLog(InstallLog::Mode::Append).LinkRefused(Widen936(BackslashForm(entry.path)).c_str());
        break;
      case PayloadWrite::Step::Write:
        if (entry.outcome.stage == WriteStage::Done) continue;
        InstallLog(InstallLog::Mode::Append).FileNotWritten(Widen936(BackslashForm(entry.path)).c_str(), entry.outcome);
        break;
    }
    NoteFailure(kPayloadNotWritten);
  }
}

unsigned ProcessorCount() {
  SYSTEM_INFO info = {};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

// The payload: its folders made in table order, then its files written on a few threads, largest first, from a view
// of the program's file that is closed before the steps after it start their programs.
void ExtractPayload(const InstallJob& job) {
  const int count = job.config->PayloadTable.count < kPayloadCount ? job.config->PayloadTable.count : kPayloadCount;
  PayloadWrite* entries = g_payloadWrites;
  std::memset(entries, 0, sizeof g_payloadWrites);
  PayloadView view;
  PreparePayload(job, view, entries);

  std::uint64_t sizes[kPayloadCount];
  for (int i = 0; i < count; ++i) sizes[i] = entries[i].bytes.size;
  kit::LargestFirst(sizes, count, g_writeOrder);
  kit::RunOnThreads(kit::WriterThreadCount(ProcessorCount()), count, [entries](int item) {
    PayloadWrite& entry = entries[g_writeOrder[item]];
    if (entry.step == PayloadWrite::Step::Write) entry.outcome = WritePayloadEntry(entry);
  });
  view.Close();
  LogPayloadFailures(job, entries);
}

bool VendorKeyExists() {
  UniqueKey key;
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, VELORA_WIDE(kEditionVendorRootKey), 0, KEY_READ | KEY_WOW64_32KEY,
                       key.put()) == ERROR_SUCCESS;
}

template <int N>
void RunInstalledCommands(const InstallJob& job, const SlotList<N>& list) {
  for (int i = 0; i < list.count; ++i) {
    char command[kPathBytes];
    wchar_t wide[kPathBytes];
    if (!BuildInstalledCommand(command, sizeof command, job.workerDir, list.slots[i].text) ||
        !Widen936(command, wide, kPathBytes)) {
      continue;
    }
    RunAndWait(wide);
  }
}

// The commands an installation runs after extraction: an upgrade's when the vendor key is there already.
void RunPostExtractionCommands(const InstallJob& job) {
  if (VendorKeyExists()) {
    RunInstalledCommands(job, job.config->UpgradeCommands);
  } else {
    RunInstalledCommands(job, job.config->FreshInstallCommands);
  }
}

DWORD WINAPI RunInstallThread(LPVOID parameter) {
  const InstallJob& job = *static_cast<const InstallJob*>(parameter);
  InstallWorker(job);
  // Told only now: whoever is told reads InstallDone and InstallFailures complete.
  if (job.whenDone.tell != nullptr) job.whenDone.tell(job.whenDone.context);
  return 0;
}

bool WidenForJob(const char* text, wchar_t* out, std::size_t cap) { return Widen936(text, out, cap); }

}  // namespace

void InstallWorker(const InstallJob& job) {
  // A fresh log for this installation: every later step appends, so what could not be written is logged in the
  // order it happened. A complete installation logs exactly what it always has.
  { InstallLog fresh(InstallLog::Mode::Truncate); }
  RemovePreviousShortcuts(job);
  RemovePreviousUninstallEntry(job);

  if (HoldsEarlierInstallation(job)) DeleteStaleEntries(job);
  Sleep(kPauseBeforeExtractionMs);
  ExtractPayload(job);
  RunPostExtractionCommands(job);

  if (!WriteUninstallRecord(job)) NoteFailure(kRecordNotWritten);
  {
    // COM once for both shortcut steps.
    const ComScope com;
    if (job.options.CreateShortcuts && !CreateClientShortcuts(job)) NoteFailure(kShortcutNotWritten);
    if (!CreateStartMenuGroup(job)) NoteFailure(kShortcutNotWritten);
  }
  if (!RegisterProduct(job)) NoteFailure(kRegistryNotWritten);
  RunIconTool(job);

  InstallDone.store(1, std::memory_order_release);
}

UniqueHandle StartInstall(const InstallJob& job) {
  DWORD threadId = 0;
  return UniqueHandle(CreateThread(nullptr, 0, RunInstallThread, const_cast<InstallJob*>(&job), 0, &threadId));
}

InstallJob MakeInstallJob(const char* chosenDir, InstallOptions options) {
  kit::List<std::uint64_t> sizes;
  for (int i = 0; i < g_Setup.PayloadTable.count; ++i) {
    sizes.push_back(ResourceSize(static_cast<WORD>(IDR_PAYLOAD_FIRST + i), L"IVL"));
  }
  return MakeInstallJob(g_Setup, chosenDir, options, sizes, WidenForJob);
}
