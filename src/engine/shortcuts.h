#pragma once

#include <windows.h>

#include "kit/handles.h"
#include "kit/list.h"
#include "kit/text.h"

#include "engine/install_job.h"
#include "engine/install_plan.h"

// The shortcuts of one installation's shortcut steps, and the shell's news of them.
//
// A link's bytes depend on its target alone (its folder as working directory, shown normally): a link to the target
// of the one before is written with that one's bytes. Four of the six point at the client, and under Wine the shell
// link object takes a few milliseconds to turn a target into its item list.
//
// The shell hears of each new link (SHChangeNotify) once TellShell is called, on a thread of its own, while the
// worker goes on: turning a link's path into the shell's item list costs as much again, and nothing waits for the
// shell to have heard. WaitForShell, and the destructor, wait for that thread.
class ShortcutSession {
 public:
  ShortcutSession() = default;
  ~ShortcutSession() { WaitForShell(); }
  ShortcutSession(const ShortcutSession&) = delete;
  ShortcutSession& operator=(const ShortcutSession&) = delete;

  // Writes a shell link to target with the target's folder as working directory, shown normally. S_OK when it was
  // saved. COM must be initialised on the calling thread.
  HRESULT CreateShortcut(const wchar_t* target, const wchar_t* linkPath);
  void TellShell();
  void WaitForShell();

 private:
  static DWORD WINAPI TellShellThread(LPVOID parameter);

  kit::WideText m_strTarget;  // the last link's target, and its bytes
  kit::Text m_bytes;
  kit::List<kit::WideText> m_created;
  UniqueHandle m_teller;
};

// The folder of a place of the install plan's shortcuts, as both programs find it: the setup program writes there and
// the uninstaller removes from there. Empty when the shell folder cannot be found.
kit::WideText ShortcutFolder(ShortcutPlace place, const char* displayName);

// Quick launch, taskbar pin and common desktop shortcuts to the client in the job's folder. False when one of them
// could not be written; the install log names each.
bool CreateClientShortcuts(const InstallJob& job, ShortcutSession& session);

// The common start-menu group: client, network repair tool and uninstaller. The same result.
bool CreateStartMenuGroup(const InstallJob& job, ShortcutSession& session);

// The target path a shell link holds, empty when the file is not a readable link. COM must be initialised on the
// calling thread.
kit::WideText ShortcutTarget(const kit::WideText& path);
