#include "engine/install_worker.h"

#include <shlwapi.h>

#include <atomic>
#include <cstring>
#include "kit/list.h"
#include "kit/text.h"

#include "engine/file_ops.h"
#include "engine/install_commit.h"
#include "engine/install_job.h"
#include "engine/install_log.h"
#include "engine/install_payload.h"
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

void NoteFailure(std::uint8_t kinds) { InstallFailures.fetch_or(kinds, std::memory_order_relaxed); }

// The backslash copy without a trailing separator: the folder the commit's paths are built on.
kit::WideText CommitFolder(const wchar_t* backslashCopy) {
  kit::WideText dir(backslashCopy);
  while (dir.size() > 3 && dir.back() == L'\\') dir.pop_back();
  return dir;
}

unsigned ProcessorCount() {
  SYSTEM_INFO info = {};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

// What the writing needs besides the folder itself, made ready in the pause: the view of the program's file (closed
// before the steps after the writing start their programs) and the order of the entries, largest first.
struct PayloadSource {
  PayloadView view;
  kit::List<int> order;
};

void ReadyPayloadSource(const PayloadRun& run, PayloadSource& source) {
  const int count = static_cast<int>(run.entries.size());
  kit::List<std::uint64_t> sizes;
  sizes.resize(run.entries.size(), 0);
  source.order.resize(run.entries.size(), 0);
  for (int i = 0; i < count; ++i) sizes[static_cast<std::size_t>(i)] = StagedSize(run, source.view, i);
  kit::LargestFirst(sizes.data(), count, source.order.data());
}

// Every entry (at its free place, or staged in the private folder) on the writers' threads (started before the
// pause), in the source's order. The folders are made by the first item, while the other threads write the files of
// the install folder's own level (most of the bytes); the files below wait for it. Each entry's outcome is its own;
// they are logged afterwards in payload order.
void StagePayload(const InstallJob& job, PayloadRun& run, const PayloadSource& source, kit::ThreadPool& writers) {
  ConfirmHeldFolder(run);
  const UniqueHandle foldersMade(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<int> foldersReady(0);
  if (!foldersMade) MakePayloadFolders(run);
  // Items are handed out in order: the folders' item is running before any file waits for it.
  writers.Run(static_cast<int>(run.entries.size()) + 1, [&job, &run, &source, &foldersMade, &foldersReady](int item) {
    if (item == 0) {
      if (foldersMade) {
        MakePayloadFolders(run);
        foldersReady.store(1, std::memory_order_release);
        SetEvent(foldersMade.get());
      }
      return;
    }
    const auto index = static_cast<std::size_t>(source.order[static_cast<std::size_t>(item - 1)]);
    // The flag spares a wait (a call to the system) once the folders are there.
    if (foldersMade && WritesInSubfolder(run, index) && foldersReady.load(std::memory_order_acquire) == 0) {
      WaitForSingleObject(foldersMade.get(), INFINITE);
    }
    StagePayloadEntry(job, run, source.view, index);
  });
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
  const kit::WideText dir = CommitFolder(job.wideBackslashDir);
  // Before anything else in the folder: a run that was killed there is finished or undone.
  RecoverInstallFolder(dir.c_str());
  const PreviousTraces earlier = ReadPreviousTraces(job);

  PayloadRun run;
  run.job = &job;
  run.wideDir = dir.c_str();
  PlanPayload(run);
  // The writers' threads, the source and the journal are made ready before the pause, so that the writing begins when
  // it ends; the threads end with the worker.
  kit::ThreadPool writers(kit::WriterThreadCount(ProcessorCount()));
  {
    PayloadSource source;
    ReadyPayloadSource(run, source);
    PreparePayload(run);
    Sleep(kPauseBeforeExtractionMs);
    StagePayload(job, run, source, writers);
  }
  LogPayloadOutcomes(run);
  std::uint8_t failures = 0;
  if (!CommitPayload(run, failures)) {
    // Everything was put back: no command runs, no shortcut or registry value is written.
    NoteFailure(failures | kNothingChanged);
    InstallDone.store(1, std::memory_order_release);
    return;
  }
  // The earlier installation's traces go only now that the new one is complete.
  RemovePreviousShortcuts(earlier);
  RemovePreviousUninstallEntry(earlier);
  RunPostExtractionCommands(job);

  // The links are made, and their folders looked up, while the record's pause runs.
  ShortcutSession shortcuts;
  MakeShortcutsAhead(job, shortcuts);
  LogUninstallRecord(job);
  {
    // COM once for both shortcut steps.
    const ComScope com;
    if (job.options.CreateShortcuts && !CreateClientShortcuts(job, shortcuts)) NoteFailure(kShortcutNotWritten);
    if (!CreateStartMenuGroup(job, shortcuts)) NoteFailure(kShortcutNotWritten);
  }
  // The shell hears of the new links while the registry is written and the icon tool runs.
  shortcuts.TellShell();
  if (!RegisterProduct(job)) NoteFailure(kRegistryNotWritten);
  RunIconTool(job);
  shortcuts.WaitForShell();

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
