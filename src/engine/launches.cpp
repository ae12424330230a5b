#include "engine/launches.h"

#include <windows.h>

#include <cstring>
#include "kit/text.h"

#include "engine/file_ops.h"
#include "engine/worker_paths.h"
#include "kit/cp936.h"
#include "kit/cp936_text.h"
#include "kit/handles.h"
#include "kit/system_proc.h"
#include "setup/setup_config.h"

bool IsRunningOn64BitWindows(decltype(&::IsWow64Process) isWow64) {
  BOOL answer = FALSE;
  return isWow64 != nullptr && isWow64(GetCurrentProcess(), &answer) && answer != FALSE;
}

bool IsRunningOn64BitWindows() {
#if defined(_WIN64)
  return true;
#else
  return IsRunningOn64BitWindows(VELORA_SYSTEM_PROC(L"kernel32", IsWow64Process));
#endif
}

void RunIconTool(const InstallJob& job) {
  char command[kIconToolCommandBytes];
  if (!BuildIconToolCommand(command, job.finalDir, job.config->ShortcutName, IsRunningOn64BitWindows())) return;
  wchar_t wide[kIconToolCommandBytes];
  if (!Widen936(command, wide, kIconToolCommandBytes)) return;
  RunAndWait(wide);
}

bool LaunchClient(const InstallJob& job, const wchar_t* fileName) {
  // The separator is looked for as the last character, not the last byte: 禱 (B6 5C) ends in a byte that equals '\'.
  kit::Text folder(job.finalDir, cp936::Length(job.finalDir, kPathBytes - 1));
  if (!cp936::EndsWithChar(folder.c_str(), folder.size() + 1, '\\')) folder += '\\';
  const kit::WideText path = Widen936(folder) + fileName;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(path.c_str(), nullptr, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &si, &pi)) {
    return false;
  }
  // Nobody waits for the client: both handles go now.
  UniqueHandle process(pi.hProcess);
  UniqueHandle thread(pi.hThread);
  return true;
}
