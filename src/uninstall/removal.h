// The removal of one installation, in the uninstaller's fixed order: the record's commands, the shortcuts, the
// registry values, the payload files and what the installation's file list names, the list and the record, the
// folders left empty; then the uninstaller's own file and the install folder, which the working copy can only remove
// once the original has ended. Everything the exit code reports is settled before the code is handed back: a file
// that cannot be removed because it is in use is scheduled for removal at the next restart (with the folders that
// hold it), and the original's file and the install folder are held open for deletion, or scheduled, before the
// hand-over. Runs on a thread of its own in the windowed mode and never touches a window; nothing in it stops on a
// failure, which only adds a remark.
#pragma once

#include <windows.h>

#include <atomic>
#include "kit/list.h"
#include "kit/text.h"

#include "uninstall/uninstall_plan.h"

class HandBack;

struct UninstallJob {
  kit::WideText dir;    // the install folder: long form, '\' separators, no trailing one unless a drive root
  kit::Text dirNarrow;  // the same in code page 936, as the setup program wrote it
  RecordCheck record;
  HandBack* handBack = nullptr;  // null when the uninstaller runs in the install folder itself

  std::atomic<int> done{0};  // progress, read by the progress window
  int total = 1;
  std::atomic<bool> finished{false};
  unsigned remarks = 0;            // valid once finished
  kit::List<kit::Text> listed;     // the installation's file list, read before the job runs
  kit::List<kit::Text> atRestart;  // files scheduled for removal at the next restart, relative, '\' separated
};

// Fills in what the job needs before it runs (the number of steps).
void PrepareUninstallJob(UninstallJob& job);

// The removal itself; `job` is an UninstallJob. Sets job.finished as its last action.
DWORD WINAPI UninstallWorker(LPVOID job);
