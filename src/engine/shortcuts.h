#pragma once

#include <windows.h>

#include "kit/handles.h"
#include "kit/list.h"
#include "kit/text.h"

#include "engine/install_job.h"
#include "engine/install_plan.h"

// The shortcuts of one installation's shortcut steps, and the shell's news of them.
//
// A link's bytes depend on its target alone (its folder as working directory, shown normally): a link to a target
// the session has made a link to before is written with those bytes. Four of the six point at the client, and under
// Wine the shell link object takes a few milliseconds to turn a target into its item list. MakeAhead makes the bytes
// for the targets of the steps, and asks the shell for their folders, on a thread of its own while the worker waits
// out the record's pause; the steps then only clear places and write files.
//
// The shell hears of each new link (SHChangeNotify) once TellShell is called, on a thread of its own, while the
// worker goes on: turning a link's path into the shell's item list costs as much again, and nothing waits for the
// shell to have heard. WaitForShell, and the destructor, wait for that thread.
class ShortcutSession {
 public:
  ShortcutSession() = default;
  ~ShortcutSession();
  ShortcutSession(const ShortcutSession&) = delete;
  ShortcutSession& operator=(const ShortcutSession&) = delete;

  // Starts making the links' bytes for these targets and, with a display name, looking up the shortcut folders of
  // that product. The targets must be in place: a link holds its target's size and times. Once, before the first
  // shortcut; without a thread nothing is made ahead.
  void MakeAhead(kit::List<kit::WideText> targets, const char* displayName);
  // The folder of a place (ShortcutFolder), as looked up ahead when it was.
  kit::WideText Folder(ShortcutPlace place, const char* displayName);
  // Writes a shell link to target with the target's folder as working directory, shown normally. S_OK when it was
  // saved. COM must be initialised on the calling thread.
  HRESULT CreateShortcut(const wchar_t* target, const wchar_t* linkPath);
  void TellShell();
  void WaitForShell();

 private:
  struct MadeLink {
    kit::WideText target;
    kit::Text bytes;
  };
  static constexpr int kPlaces = 4;

  static DWORD WINAPI MakeAheadThread(LPVOID parameter);
  static DWORD WINAPI TellShellThread(LPVOID parameter);
  void WaitForMaker();
  const kit::Text* BytesFor(const wchar_t* target);
  // Makes target's link bytes and keeps them; a link that cannot be made is not kept.
  HRESULT MakeLink(const wchar_t* target);

  // Written by the maker's thread until WaitForMaker; a target whose link could not be made has no entry.
  kit::List<MadeLink> m_made;
  kit::List<kit::WideText> m_ahead;
  const char* m_pszAheadName = nullptr;
  kit::WideText m_folders[kPlaces];  // by place, once the maker has looked them up
  bool m_bFoldersKnown = false;
  UniqueHandle m_maker;
  kit::List<kit::WideText> m_created;
  UniqueHandle m_teller;
};

// Makes ahead (ShortcutSession::MakeAhead) the links of the job's shortcut steps. After the payload is in place.
void MakeShortcutsAhead(const InstallJob& job, ShortcutSession& session);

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
