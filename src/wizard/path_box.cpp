/*
 * Reads typed text out of the path box, and passes a browsed folder to the checks before showing
 * the resulting install directory.
 */
#include "wizard/path_box.h"

#include <shlobj.h>

#include "checks/install_path.h"
#include "checks/path_rules.h"
#include "kit/handles.h"

PathBoxText ReadPathBox(HWND pathEdit) {
  PathBoxText box = {};
  const int read = GetWindowTextW(pathEdit, box.text, static_cast<int>(kPathBytes + 1));
  // An empty box and a failed read both come back as empty text.
  if (read <= 0) box.text[0] = L'\0';
  return box;
}

void ShowInstallDirIn(HWND pathEdit) { SetWindowTextW(pathEdit, InstallDirText().c_str()); }

void BrowseInstallDir(HWND page, HWND pathEdit, const AskUser& ask) {
  wchar_t displayName[MAX_PATH];
  BROWSEINFOW info = {};
  info.hwndOwner = page;
  info.pidlRoot = nullptr;
  info.pszDisplayName = displayName;
  info.lpszTitle = kBrowseTitle;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  const UniqueCoTaskMem<PIDLIST_ABSOLUTE> chosen(SHBrowseForFolderW(&info));
  if (chosen) {
    wchar_t folder[MAX_PATH] = {};
    // A choice without a file-system path is dropped silently; only a refused folder brings the
    // message.
    if (SHGetPathFromIDListW(chosen.get(), folder) && folder[0] != L'\0' && !TakeBrowsedFolder(folder)) {
      ask(kPathMissingMessage, kMessageOk);
    }
  }
  ShowInstallDirIn(pathEdit);
}
