// How the uninstaller gets out of its own way: a program cannot remove its own running file, so the uninstaller in
// the install folder (the original) starts a copy of itself from a private temporary folder (the working copy) and
// waits. The working copy removes the installation, hands its exit code back through a pipe, waits for the
// original to end and then removes the original's file and the folders it leaves empty. Callers that wait for the
// registered uninstall command (the list of installed programs, deployment tools) therefore get the real result.
#pragma once

#include <windows.h>

#include <cstdint>
#include "kit/text.h"

#include "kit/handles.h"

// The original's side.
struct WorkingCopy {
  UniqueHandle process;
  UniqueFile report;  // the pipe's reading end
};

// Copies this program into a new private temporary folder, registers the copy and then its folder for deletion at
// the next restart, and starts the copy on `installDir`. False when any step fails; then nothing was started and
// the original does the work itself.
bool StartWorkingCopy(const kit::WideText& installDir, bool silent, WorkingCopy& copy);

// Waits, however long the user takes in the windowed mode, for the working copy's exit code; kExitNotFinished when
// the copy ended without reporting one.
int WaitForWorkingCopy(WorkingCopy& copy);

// The working copy's side: the two handles the original let it inherit.
class HandBack {
 public:
  HandBack() = default;
  HandBack(std::uint32_t reportPipe, std::uint32_t original);
  HandBack(const HandBack&) = delete;
  HandBack& operator=(const HandBack&) = delete;

  // Both handles are what they must be: a pipe and a process.
  bool Valid() const;
  // Writes the exit code once and closes the pipe.
  void Report(int exitCode);
  // True when the original has ended within ms.
  bool WaitForOriginal(DWORD ms);

 private:
  UniqueFile m_report;
  UniqueHandle m_original;
  bool m_bReported = false;
};
