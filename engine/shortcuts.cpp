#include "engine/shortcuts.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "engine/install_log.h"
#include "engine/install_plan.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "setup/setup_config.h"

namespace {

// Appended to the roaming application data folder. The pinned tail below is then appended to that
// result, and its closing backslash lets the file name follow directly.
constexpr wchar_t kQuickLaunchTail[] = L"\\Microsoft\\Internet Explorer\\Quick Launch";
constexpr wchar_t kPinnedTail[] = L"\\User Pinned\\TaskBar\\";

void RunVerb(const wchar_t* verb, const kit::WideText& path) {
  // Windows versions without these verbs simply do nothing.
  ShellExecuteW(nullptr, verb, path.c_str(), nullptr, nullptr, SW_HIDE);
}

// A shortcut that was not saved, or whose shell folder could not be found (then only its file name is known),
// logged as a path line, "shortcut failed" and the error.
void LogShortcutFailure(const kit::WideText& where, unsigned long error) {
  InstallLog log(InstallLog::Mode::Append);
  log.Line("", where.c_str());
  log.Line("shortcut failed");
  log.Line("error code   ", error);
}

// Saves one shortcut; false, logged, when it could not be saved.
bool MakeShortcut(const kit::WideText& target, const kit::WideText& link) {
  const HRESULT saved = CreateShortcut(target.c_str(), link.c_str());
  if (SUCCEEDED(saved)) return true;
  // The cast keeps the bits of the HRESULT, so a negative value such as 0x80070005 reaches the log
  // unchanged.
  LogShortcutFailure(link, static_cast<unsigned long>(saved));
  return false;
}

void FolderMissing(const kit::WideText& linkName) { LogShortcutFailure(linkName, ERROR_PATH_NOT_FOUND); }

}  // namespace

HRESULT CreateShortcut(const wchar_t* target, const wchar_t* linkPath) {
  // Everything before the last backslash becomes the working directory: "C:\App\client.exe" gives
  // "C:\App".
  kit::WideText folder = target;
  const std::size_t slash = folder.rfind(L'\\');
  if (slash != kit::WideText::npos) folder.resize(slash);

  // Declared before the interface pointers and so destroyed after them: they are released while
  // COM is still initialised.
  ComScope com;
  ComPtr<IShellLinkW> link;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void());
  if (FAILED(result)) return result;
  ComPtr<IPersistFile> file;
  result = link->QueryInterface(IID_IPersistFile, file.put_void());
  if (FAILED(result)) return result;
  link->SetPath(target);
  link->SetWorkingDirectory(folder.c_str());
  link->SetShowCmd(SW_SHOWNORMAL);
  return file->Save(linkPath, TRUE);
}

kit::WideText SpecialFolderPath(int csidl) {
  LPITEMIDLIST items = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &items)) || items == nullptr) return kit::WideText();
  wchar_t path[MAX_PATH] = L"";
  const BOOL found = SHGetPathFromIDListW(items, path);
  // Freed before the result is looked at, so both ways out release the item list.
  CoTaskMemFree(items);
  if (!found) return kit::WideText();
  kit::WideText result = path;
  if (csidl == CSIDL_APPDATA) result += kQuickLaunchTail;
  return result;
}

bool CreateClientShortcuts(const InstallJob& job) {
  const kit::List<ShortcutFile> files = BuildClientShortcutFiles(*job.config, job.finalDir);
  const kit::WideText target = Widen936(files[0].target);
  const kit::WideText link = Widen936(files[0].fileName);
  bool written = true;
  // A shell folder that cannot be found gets no shortcut, rather than one in the root of the current drive.
  if (const kit::WideText quickLaunch = SpecialFolderPath(CSIDL_APPDATA); !quickLaunch.empty()) {
    ComScope com;
    const kit::WideText quickPath = quickLaunch + L"\\" + link;
    const kit::WideText pinPath = quickLaunch + kPinnedTail + link;
    if (PathFileExistsW(quickPath.c_str())) {
      RunVerb(L"taskbarunpin", quickPath);
      DeleteFileW(quickPath.c_str());
      if (PathFileExistsW(pinPath.c_str())) {
        RunVerb(L"taskbarunpin", pinPath);
        DeleteFileW(pinPath.c_str());
      }
    }
    written = MakeShortcut(target, quickPath) && written;
    RunVerb(L"taskbarpin", quickPath);
    // Whatever the pin verb left there is replaced by a link this program wrote.
    DeleteFileW(pinPath.c_str());
    written = MakeShortcut(target, pinPath) && written;
  } else {
    FolderMissing(link);  // the quick-launch shortcut
    FolderMissing(link);  // and the pinned one
    written = false;
  }
  ComScope com;
  const kit::WideText desktop = SpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY);
  if (desktop.empty()) {
    FolderMissing(link);
    return false;
  }
  const kit::WideText desktopPath = desktop + L"\\" + link;
  DeleteFileW(desktopPath.c_str());
  return MakeShortcut(target, desktopPath) && written;
}

bool CreateStartMenuGroup(const InstallJob& job) {
  const kit::List<ShortcutFile> files = BuildStartMenuFiles(*job.config, job.finalDir);
  const kit::WideText programs = SpecialFolderPath(CSIDL_COMMON_PROGRAMS);
  if (programs.empty()) {
    for (const ShortcutFile& file : files) FolderMissing(Widen936(file.fileName));
    return false;
  }
  const kit::WideText group = programs + L"\\" + Widen936(kit::Text(job.config->DisplayName));
  CreateDirectoryW(group.c_str(), nullptr);
  bool written = true;
  for (const ShortcutFile& file : files) {
    written = MakeShortcut(Widen936(file.target), group + L"\\" + Widen936(file.fileName)) && written;
  }
  return written;
}

// The link is loaded but not resolved, so the stored target comes back even when that file no
// longer exists.
kit::WideText ShortcutTarget(const kit::WideText& path) {
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void()))) {
    return kit::WideText();
  }
  ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void())) || FAILED(file->Load(path.c_str(), STGM_READ))) {
    return kit::WideText();
  }
  wchar_t target[MAX_PATH] = L"";
  // With the raw path flag, environment variables in the stored path stay unexpanded.
  if (FAILED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH))) return kit::WideText();
  target[MAX_PATH - 1] = L'\0';
  return target;
}
