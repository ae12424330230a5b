// One installation, decided once before the worker starts: the folder in every form a step needs, the options, and
// the space it takes. Whoever starts the installation makes the job, keeps it until the worker has ended, and hands
// it to every step; no step looks at the configuration's folder again.
#pragma once

#include <cstddef>
#include <cstdint>
#include "kit/function_ref.h"
#include "kit/list.h"

#include "setup/setup_config.h"

// Widens NUL-terminated code page 936 text into out (cap wide characters); false, out "", when it does not fit.
// Windows passes Widen936; the job stays free of <windows.h>.
using JobWiden = kit::FunctionRef<bool(const char* text, wchar_t* out, std::size_t cap)>;

// Told once when the worker has ended, on the worker's thread, after InstallDone is set. The progress page posts
// itself a message here; silent mode tells nobody.
struct InstallNotice {
  void (*tell)(void* context) = nullptr;
  void* context = nullptr;
};

struct InstallJob {
  const SetupConfig* config = nullptr;  // lists and names; its InstallDir is never read through the job
  InstallOptions options = {};

  // The folder as it was chosen (at most 259 bytes): what the checks judge.
  char chosenDir[kPathBytes] = {};
  // Trailing blanks cut, separators as chosen: where an earlier installation's record is looked for.
  char trimmedDir[kPathBytes] = {};
  // '/' separators, ending with '/' (unless it would not fit in 259 bytes): every list path and post-extraction
  // command is built from it.
  char workerDir[kPathBytes] = {};
  // The trimmed form with '\' separators and nothing appended: where the record is written and the earlier Uninstall
  // entry matched.
  char backslashDir[kPathBytes] = {};
  // '\' separators, no trailing '\': shortcuts, registry values, the icon tool, the client's start.
  char finalDir[kPathBytes] = {};

  // The same, widened once when the job is made ("" when a form does not widen).
  wchar_t wideTrimmedDir[kPathBytes] = {};
  wchar_t wideBackslashDir[kPathBytes] = {};
  wchar_t wideFinalDir[kPathBytes] = {};

  // The space the installation's files take on the folder's disk: payload, record and file list in
  // whole 4 KiB clusters.
  std::uint64_t bytesNeeded = 0;

  InstallNotice whenDone;  // set by whoever starts the worker
};

// The bytes the payload (one size per entry of config's payload table, in table order), the record and the file list
// take.
std::uint64_t InstallBytesNeeded(const SetupConfig& config, const kit::List<std::uint64_t>& payloadSizes);

// The job of installing config's payload into chosenDir (read up to 259 bytes) with these options.
InstallJob MakeInstallJob(const SetupConfig& config, const char* chosenDir, InstallOptions options,
                          const kit::List<std::uint64_t>& payloadSizes, const JobWiden& widen);
