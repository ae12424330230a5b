#include "uninstall/handover.h"

#include <cstring>
#include "kit/list.h"

#include "engine/file_ops.h"
#include "kit/cp936.h"
#include "setup/edition.h"
#include "setup/setup_config.h"
#include "uninstall/uninstall_plan.h"

namespace {

std::uint32_t HandleValue(HANDLE handle) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
}

HANDLE HandleFromValue(std::uint32_t value) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value)); }

bool OwnPath(wchar_t (&path)[MAX_PATH]) {
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return n > 0 && n < MAX_PATH;
}

}  // namespace

bool StartWorkingCopy(const kit::WideText& installDir, bool silent, WorkingCopy& copy) {
  wchar_t self[MAX_PATH];
  if (!OwnPath(self)) return false;
  char folder[MAX_PATH];
  if (!CreatePrivateTempFolder(kEditionUninstallFolderPrefix, folder)) return false;
  const kit::WideText wideFolder = Widen936(kit::Text(folder));
  const kit::WideText program = wideFolder + L"\\" + Widen936(kit::Text(g_Setup.UninstallerName));
  if (program.size() >= MAX_PATH || !CopyFileW(self, program.c_str(), TRUE)) {
    RemoveDirectoryW(wideFolder.c_str());
    return false;
  }
  // Registered before the copy starts, so that the copy and its folder go at the next restart whatever happens
  // to it; the folder after its file, because pending deletions are carried out in order.
  MoveFileExW(program.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  MoveFileExW(wideFolder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);

  // The only two handles the copy inherits: the pipe's writing end and this process, for waiting on its end.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
  copy.report.reset(readEnd);
  UniqueHandle write(writeEnd);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE selfProcess = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &selfProcess, SYNCHRONIZE, TRUE,
                       0)) {
    return false;
  }
  UniqueHandle original(selfProcess);

  kit::WideText line = L"\"" + program + L"\" " +
                       WorkingCopyArguments(silent, HandleValue(write.get()), HandleValue(original.get()), installDir);
  kit::WideText mutableLine = line;  // CreateProcessW may write into the command line
  wchar_t system[MAX_PATH];
  const UINT systemLength = GetSystemDirectoryW(system, MAX_PATH);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // Started from the system folder, so that neither the copy nor what it starts keeps a folder busy that it
  // removes.
  if (!CreateProcessW(program.c_str(), mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      (systemLength > 0 && systemLength < MAX_PATH) ? system : nullptr, &si, &pi)) {
    return false;
  }
  UniqueHandle thread(pi.hThread);
  copy.process.reset(pi.hProcess);
  // Only the copy holds the writing end now: when it ends, with or without a report, the read below returns.
  return true;
}

int WaitForWorkingCopy(WorkingCopy& copy) {
  std::int32_t code = 0;
  DWORD got = 0;
  char* into = reinterpret_cast<char*>(&code);
  while (got < sizeof code) {
    DWORD n = 0;
    if (!ReadFile(copy.report.get(), into + got, sizeof code - got, &n, nullptr) || n == 0) break;
    got += n;
  }
  if (got == sizeof code) return code;
  return kExitNotFinished;
}

HandBack::HandBack(std::uint32_t reportPipe, std::uint32_t original)
    : m_report(HandleFromValue(reportPipe)), m_original(HandleFromValue(original)) {}

bool HandBack::Valid() const {
  if (!m_report || !m_original || GetFileType(m_report.get()) != FILE_TYPE_PIPE) return false;
  const DWORD state = WaitForSingleObject(m_original.get(), 0);
  return state == WAIT_OBJECT_0 || state == WAIT_TIMEOUT;
}

void HandBack::Report(int exitCode) {
  if (m_bReported || !m_report) return;
  m_bReported = true;
  const std::int32_t code = exitCode;
  DWORD written = 0;
  WriteFile(m_report.get(), &code, sizeof code, &written, nullptr);
  m_report.reset();
}

bool HandBack::WaitForOriginal(DWORD ms) {
  return m_original && WaitForSingleObject(m_original.get(), ms) == WAIT_OBJECT_0;
}
