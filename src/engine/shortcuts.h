#pragma once

#include <windows.h>

#include "kit/text.h"

#include "engine/install_job.h"
#include "engine/install_plan.h"

// Writes a shell link to target with the target's folder as working directory, shown normally. S_OK when it was
// saved.
HRESULT CreateShortcut(const wchar_t* target, const wchar_t* linkPath);

// The folder of a place of the install plan's shortcuts, as both programs find it: the setup program writes there and
// the uninstaller removes from there. Empty when the shell folder cannot be found.
kit::WideText ShortcutFolder(ShortcutPlace place, const char* displayName);

// Quick launch, taskbar pin and common desktop shortcuts to the client in the job's folder. False when one of them
// could not be written; the install log names each.
bool CreateClientShortcuts(const InstallJob& job);

// The common start-menu group: client, network repair tool and uninstaller. The same result.
bool CreateStartMenuGroup(const InstallJob& job);

// The target path a shell link holds, empty when the file is not a readable link. COM must be initialised on the
// calling thread.
kit::WideText ShortcutTarget(const kit::WideText& path);
