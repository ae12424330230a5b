#include "engine/shortcuts.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "engine/install_plan.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "setup/setup_config.h"

namespace {

constexpr wchar_t kQuickLaunchTail[] = L"\\Microsoft\\Internet Explorer\\Quick Launch";
constexpr wchar_t kPinnedTail[] = L"\\User Pinned\\TaskBar\\";

void RunVerb(const wchar_t* verb, const std::wstring& path) {
  // Windows versions without these verbs simply do nothing.
  ShellExecuteW(nullptr, verb, path.c_str(), nullptr, nullptr, SW_HIDE);
}

}  // namespace

void CreateShortcut(const wchar_t* target, const wchar_t* linkPath) {
  std::wstring folder = target;
  const std::size_t slash = folder.rfind(L'\\');
  if (slash != std::wstring::npos) folder.resize(slash);

  ComScope com;
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void()))) {
    return;
  }
  ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void()))) return;
  link->SetPath(target);
  link->SetWorkingDirectory(folder.c_str());
  link->SetShowCmd(SW_SHOWNORMAL);
  file->Save(linkPath, TRUE);
}

std::wstring SpecialFolderPath(int csidl) {
  LPITEMIDLIST items = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &items)) || items == nullptr) return std::wstring();
  wchar_t path[MAX_PATH] = L"";
  const BOOL found = SHGetPathFromIDListW(items, path);
  CoTaskMemFree(items);
  if (!found) return std::wstring();
  std::wstring result = path;
  if (csidl == CSIDL_APPDATA) result += kQuickLaunchTail;
  return result;
}

void CreateClientShortcuts() {
  const std::vector<ShortcutFile> files = BuildClientShortcutFiles(g_Setup, g_Setup.InstallDir);
  const std::wstring target = Widen936(files[0].target);
  const std::wstring link = Widen936(files[0].fileName);
  // A shell folder that cannot be found gets no shortcut, rather than one in the root of the current drive.
  if (const std::wstring quickLaunch = SpecialFolderPath(CSIDL_APPDATA); !quickLaunch.empty()) {
    ComScope com;
    const std::wstring quickPath = quickLaunch + L"\\" + link;
    const std::wstring pinPath = quickLaunch + kPinnedTail + link;
    if (PathFileExistsW(quickPath.c_str())) {
      RunVerb(L"taskbarunpin", quickPath);
      DeleteFileW(quickPath.c_str());
      if (PathFileExistsW(pinPath.c_str())) {
        RunVerb(L"taskbarunpin", pinPath);
        DeleteFileW(pinPath.c_str());
      }
    }
    CreateShortcut(target.c_str(), quickPath.c_str());
    RunVerb(L"taskbarpin", quickPath);
    // Whatever the pin verb left there is replaced by a link this program wrote.
    DeleteFileW(pinPath.c_str());
    CreateShortcut(target.c_str(), pinPath.c_str());
  }
  ComScope com;
  const std::wstring desktop = SpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY);
  if (desktop.empty()) return;
  const std::wstring desktopPath = desktop + L"\\" + link;
  DeleteFileW(desktopPath.c_str());
  CreateShortcut(target.c_str(), desktopPath.c_str());
}

void CreateStartMenuGroup() {
  const std::wstring programs = SpecialFolderPath(CSIDL_COMMON_PROGRAMS);
  if (programs.empty()) return;
  const std::wstring group = programs + L"\\" + Widen936(std::string(g_Setup.DisplayName));
  CreateDirectoryW(group.c_str(), nullptr);
  for (const ShortcutFile& file : BuildStartMenuFiles(g_Setup, g_Setup.InstallDir)) {
    const std::wstring target = Widen936(file.target);
    const std::wstring link = group + L"\\" + Widen936(file.fileName);
    CreateShortcut(target.c_str(), link.c_str());
  }
}
