#include "engine/install_job.h"

#include <cstring>

#include "engine/install_plan.h"
#include "engine/worker_paths.h"
#include "kit/cp936_text.h"

namespace {

void CopyForm(char (&to)[kPathBytes], const char (&from)[kPathBytes]) { std::memcpy(to, from, kPathBytes); }

}  // namespace

std::uint64_t InstallBytesNeeded(const SetupConfig& config, const kit::List<std::uint64_t>& payloadSizes) {
  kit::List<std::uint64_t> sizes = payloadSizes;
  sizes.push_back(BuildUninstallRecord(config.ShortcutName, config.DisplayName, config.UninstallCommands.slots,
                                       config.UninstallCommands.count)
                      .size());
  sizes.push_back(BuildInstallationFileList(config).size());
  return BytesOnDisk(sizes);
}

InstallJob MakeInstallJob(const SetupConfig& config, const char* chosenDir, InstallOptions options,
                          const kit::List<std::uint64_t>& payloadSizes, const JobWiden& widen) {
  InstallJob job;
  job.config = &config;
  job.options = options;
  std::memcpy(job.chosenDir, chosenDir, cp936::Length(chosenDir, kPathBytes - 1));

  // The forms follow each other as the folder did in the configuration while the worker rewrote it: the blanks go
  // first, the worker form and the backslash copy come from the trimmed text, the final form from the worker form.
  CopyForm(job.trimmedDir, job.chosenDir);
  CutTrailingBlanks(job.trimmedDir);
  CopyForm(job.workerDir, job.trimmedDir);
  MakeWorkerForm(job.workerDir, job.backslashDir);
  CopyForm(job.finalDir, job.workerDir);
  MakeFinalForm(job.finalDir);

  widen(job.trimmedDir, job.wideTrimmedDir, kPathBytes);
  widen(job.backslashDir, job.wideBackslashDir, kPathBytes);
  widen(job.finalDir, job.wideFinalDir, kPathBytes);

  job.bytesNeeded = InstallBytesNeeded(config, payloadSizes);
  return job;
}
