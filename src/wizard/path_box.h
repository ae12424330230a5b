// The custom page's path box and its folder dialog: what the user typed or chose goes to the checks as text, and
// the box shows InstallDir as the checks left it.
#pragma once

#include <windows.h>

#include "checks/ask_user.h"
#include "setup/setup_config.h"

// The box's text, read with room for one character more than the box may hold (kPathBytes - 1), so that a longer
// text reaches the checks as too long rather than silently cut.
struct PathBoxText {
  wchar_t text[kPathBytes + 1];
};
PathBoxText ReadPathBox(HWND pathEdit);

// The box shows InstallDir.
void ShowInstallDirIn(HWND pathEdit);

// The folder dialog. A chosen folder is offered to the checks (TakeBrowsedFolder); one they refuse is answered with
// the path-missing message. Whatever happened, the box then shows InstallDir (so cancelling also throws away what
// was typed).
void BrowseInstallDir(HWND page, HWND pathEdit, const AskUser& ask);
