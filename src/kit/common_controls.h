// The few functions of the common controls (comctl32.dll) the program uses, loaded at run time.
//
// The library is not imported: loading it starts the window system of the session (under Wine, the desktop process,
// about a quarter of a second), which a silent installation never needs. The wizard loads it when it is about to
// show its first window; the functions below load it on their first use as well.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include "kit/handles.h"

namespace kit {

// The first window of a session, COM's hidden window, and the shell's verbs wait until the session's window system
// is up: under Wine that is the desktop process, which takes a quarter of a second or more to start. This asks for
// the desktop window on a thread of its own, so that the start runs while the program takes steps that need no
// window; on Windows the thread ends at once. The thread ends once the window system is up; null when no thread could
// be made. Waiting for it before the first window keeps that window from starting a second desktop process while the
// first one is still coming up.
UniqueHandle StartWindowSystem();

// Loads the common controls of the program's manifest (version 6) and registers the given classes. False when the
// library or the function is missing, or the registration fails.
bool InitCommonControls(DWORD classes);

// SetWindowSubclass, RemoveWindowSubclass and DefSubclassProc of the loaded library. Without it, a subclass is not
// set (FALSE) and DefSubclass passes the message to the window's own procedure.
BOOL SetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data);
BOOL RemoveWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id);
LRESULT DefSubclassProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace kit
