// The few functions of the common controls (comctl32.dll) the program uses, loaded at run time.
//
// The library is not imported: loading it starts the window system of the session (under Wine, the desktop process,
// about a quarter of a second), which a silent installation never needs. The wizard loads it when it is about to
// show its first window; the functions below load it on their first use as well.
#pragma once

#include <windows.h>

#include <commctrl.h>

namespace kit {

// Loads the common controls of the program's manifest (version 6) and registers the given classes. False when the
// library or the function is missing, or the registration fails.
bool InitCommonControls(DWORD classes);

// SetWindowSubclass, RemoveWindowSubclass and DefSubclassProc of the loaded library. Without it, a subclass is not
// set (FALSE) and DefSubclass passes the message to the window's own procedure.
BOOL SetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data);
BOOL RemoveWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id);
LRESULT DefSubclassProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace kit
