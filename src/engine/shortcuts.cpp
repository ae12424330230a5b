#include "engine/shortcuts.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "engine/file_ops.h"
#include "engine/install_log.h"
#include "engine/install_plan.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "setup/setup_config.h"

namespace {

constexpr wchar_t kQuickLaunchTail[] = L"\\Microsoft\\Internet Explorer\\Quick Launch";
constexpr wchar_t kPinnedTail[] = L"\\User Pinned\\TaskBar";

// The pinned shortcuts' folder, in the quick-launch one.
kit::WideText PinnedFolderIn(const kit::WideText& quickLaunch) {
  return quickLaunch.empty() ? quickLaunch : quickLaunch + kPinnedTail;
}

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
bool MakeShortcut(ShortcutSession& session, const kit::WideText& target, const kit::WideText& link) {
  const HRESULT saved = session.CreateShortcut(target.c_str(), link.c_str());
  if (SUCCEEDED(saved)) return true;
  LogShortcutFailure(link, static_cast<unsigned long>(saved));
  return false;
}

void FolderMissing(const kit::WideText& linkName) { LogShortcutFailure(linkName, ERROR_PATH_NOT_FOUND); }

// The shell folder of a CSIDL, empty when it cannot be found.
kit::WideText SpecialFolderPath(int csidl) {
  UniqueCoTaskMem<LPITEMIDLIST> items;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, items.put())) || !items) return kit::WideText();
  wchar_t path[MAX_PATH] = L"";
  if (!SHGetPathFromIDListW(items.get(), path)) return kit::WideText();
  return path;
}

// Clears the place of a client shortcut before it is written. A quick-launch shortcut of an earlier installation
// is unpinned and removed with its pinned copy; whatever is in the place of the pinned one (the pin verb leaves its
// own link there) and of the desktop one is replaced by a link this program writes.
void ClearClientShortcut(const ShortcutFile& file, const kit::WideText& path, const kit::WideText& pinned) {
  if (file.place != ShortcutPlace::QuickLaunch) {
    DeleteFileW(path.c_str());
    return;
  }
  if (!PathFileExistsW(path.c_str())) return;
  RunVerb(L"taskbarunpin", path);
  DeleteFileW(path.c_str());
  const kit::WideText pinPath = pinned + L"\\" + Widen936(file.fileName);
  if (!pinned.empty() && PathFileExistsW(pinPath.c_str())) {
    RunVerb(L"taskbarunpin", pinPath);
    DeleteFileW(pinPath.c_str());
  }
}

// The bytes of a shell link to target, made in memory by the shell's link object: the shell's own file save would
// write the same bytes, and under Wine it also starts a menu builder program for every link and waits for it.
HRESULT MakeLinkBytes(const wchar_t* target, kit::Text& bytes) {
  kit::WideText folder = target;
  const std::size_t slash = folder.rfind(L'\\');
  if (slash != kit::WideText::npos) folder.resize(slash);

  ComPtr<IShellLinkW> link;
  HRESULT result =
      kit::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void());
  if (FAILED(result)) return result;
  ComPtr<IPersistStream> persist;
  result = link->QueryInterface(IID_IPersistStream, persist.put_void());
  if (FAILED(result)) return result;
  link->SetPath(target);
  link->SetWorkingDirectory(folder.c_str());
  link->SetShowCmd(SW_SHOWNORMAL);
  ComPtr<IStream> stream;
  result = kit::CreateStreamOnHGlobal(nullptr, TRUE, stream.put());
  if (FAILED(result)) return result;
  result = persist->Save(stream.get(), TRUE);
  if (FAILED(result)) return result;
  ULARGE_INTEGER length = {};
  const LARGE_INTEGER here = {};
  result = stream->Seek(here, STREAM_SEEK_CUR, &length);
  if (FAILED(result)) return result;
  HGLOBAL block = nullptr;
  result = kit::GetHGlobalFromStream(stream.get(), &block);
  if (FAILED(result)) return result;
  const void* locked = GlobalLock(block);
  if (locked == nullptr) return E_OUTOFMEMORY;
  bytes = kit::Text(static_cast<const char*>(locked), static_cast<std::size_t>(length.QuadPart));
  GlobalUnlock(block);
  return S_OK;
}

}  // namespace

ShortcutSession::~ShortcutSession() {
  WaitForMaker();
  WaitForShell();
}

void ShortcutSession::MakeAhead(kit::List<kit::WideText> targets, const char* displayName) {
  if (m_maker || !m_made.empty()) return;
  m_ahead = std::move(targets);
  m_pszAheadName = displayName;
  DWORD threadId = 0;
  m_maker.reset(CreateThread(nullptr, 0, MakeAheadThread, this, 0, &threadId));
}

DWORD WINAPI ShortcutSession::MakeAheadThread(LPVOID parameter) {
  ShortcutSession& session = *static_cast<ShortcutSession*>(parameter);
  const ComScope com;
  if (session.m_pszAheadName != nullptr) {
    for (ShortcutPlace place :
         {ShortcutPlace::QuickLaunch, ShortcutPlace::CommonDesktop, ShortcutPlace::StartMenuGroup}) {
      session.m_folders[static_cast<int>(place)] = ShortcutFolder(place, session.m_pszAheadName);
    }
    session.m_folders[static_cast<int>(ShortcutPlace::TaskbarPin)] =
        PinnedFolderIn(session.m_folders[static_cast<int>(ShortcutPlace::QuickLaunch)]);
    session.m_bFoldersKnown = true;
  }
  for (const kit::WideText& target : session.m_ahead) {
    if (session.BytesFor(target.c_str()) == nullptr) session.MakeLink(target.c_str());
  }
  return 0;
}

void ShortcutSession::WaitForMaker() {
  if (m_maker) WaitForSingleObject(m_maker.get(), INFINITE);
  m_maker.reset();
}

const kit::Text* ShortcutSession::BytesFor(const wchar_t* target) {
  for (const MadeLink& made : m_made) {
    if (made.target == target) return &made.bytes;
  }
  return nullptr;
}

HRESULT ShortcutSession::MakeLink(const wchar_t* target) {
  MadeLink made;
  made.target = target;
  const HRESULT result = MakeLinkBytes(target, made.bytes);
  if (SUCCEEDED(result)) m_made.push_back(std::move(made));
  return result;
}

kit::WideText ShortcutSession::Folder(ShortcutPlace place, const char* displayName) {
  WaitForMaker();
  const auto i = static_cast<int>(place);
  if (m_bFoldersKnown && i >= 0 && i < kPlaces) return m_folders[i];
  return ShortcutFolder(place, displayName);
}

HRESULT ShortcutSession::CreateShortcut(const wchar_t* target, const wchar_t* linkPath) {
  WaitForMaker();
  // A link after TellShell starts a new batch: the shell's thread reads the list until it ends.
  if (m_teller) WaitForShell();
  const kit::Text* bytes = BytesFor(target);
  if (bytes == nullptr) {
    const HRESULT made = MakeLink(target);
    if (FAILED(made)) return made;
    bytes = &m_made.back().bytes;
  }
  const WriteOutcome written = WriteFileReplacing(linkPath, bytes->data(), static_cast<DWORD>(bytes->size()));
  if (written.stage != WriteStage::Done) return written.error != 0 ? HRESULT_FROM_WIN32(written.error) : E_FAIL;
  m_created.push_back(kit::WideText(linkPath));
  return S_OK;
}

DWORD WINAPI ShortcutSession::TellShellThread(LPVOID parameter) {
  const ShortcutSession& session = *static_cast<const ShortcutSession*>(parameter);
  const ComScope com;
  for (const kit::WideText& link : session.m_created) SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW, link.c_str(), nullptr);
  return 0;
}

void ShortcutSession::TellShell() {
  if (m_created.empty() || m_teller) return;
  DWORD threadId = 0;
  m_teller.reset(CreateThread(nullptr, 0, TellShellThread, this, 0, &threadId));
  // Without a thread the shell hears of the links at once.
  if (!m_teller) TellShellThread(this);
}

void ShortcutSession::WaitForShell() {
  if (m_teller) WaitForSingleObject(m_teller.get(), INFINITE);
  m_teller.reset();
  m_created = kit::List<kit::WideText>();
}

kit::WideText ShortcutFolder(ShortcutPlace place, const char* displayName) {
  switch (place) {
    case ShortcutPlace::QuickLaunch: {
      const kit::WideText appData = SpecialFolderPath(CSIDL_APPDATA);
      return appData.empty() ? appData : appData + kQuickLaunchTail;
    }
    case ShortcutPlace::TaskbarPin:
      return PinnedFolderIn(ShortcutFolder(ShortcutPlace::QuickLaunch, displayName));
    case ShortcutPlace::CommonDesktop:
      return SpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY);
    case ShortcutPlace::StartMenuGroup: {
      const kit::WideText programs = SpecialFolderPath(CSIDL_COMMON_PROGRAMS);
      return programs.empty() ? programs : programs + L"\\" + Widen936(kit::Text(displayName));
    }
  }
  return kit::WideText();
}

bool CreateClientShortcuts(const InstallJob& job, ShortcutSession& session) {
  bool written = true;
  // One COM for every shortcut of the step: ending it and starting it again costs more than the links. A shell
  // folder that cannot be found gets no shortcut, rather than one in the root of the current drive.
  ComScope com;
  // The pinned shortcut's folder lies in the quick-launch one: the shell is asked once for both.
  const kit::WideText quickLaunch = session.Folder(ShortcutPlace::QuickLaunch, job.config->DisplayName);
  const kit::WideText pinned = PinnedFolderIn(quickLaunch);
  for (const ShortcutFile& file : BuildClientShortcutFiles(*job.config, job.finalDir)) {
    const kit::WideText folder = file.place == ShortcutPlace::QuickLaunch ? quickLaunch
                                 : file.place == ShortcutPlace::TaskbarPin
                                     ? pinned
                                     : session.Folder(file.place, job.config->DisplayName);
    const kit::WideText name = Widen936(file.fileName);
    if (folder.empty()) {
      FolderMissing(name);
      written = false;
      continue;
    }
    const kit::WideText path = folder + L"\\" + name;
    ClearClientShortcut(file, path, pinned);
    written = MakeShortcut(session, Widen936(file.target), path) && written;
    if (file.place == ShortcutPlace::QuickLaunch) RunVerb(L"taskbarpin", path);
  }
  return written;
}

bool CreateStartMenuGroup(const InstallJob& job, ShortcutSession& session) {
  ComScope com;
  const kit::List<ShortcutFile> files = BuildStartMenuFiles(*job.config, job.finalDir);
  const kit::WideText group = session.Folder(ShortcutPlace::StartMenuGroup, job.config->DisplayName);
  if (group.empty()) {
    for (const ShortcutFile& file : files) FolderMissing(Widen936(file.fileName));
    return false;
  }
  CreateDirectoryW(group.c_str(), nullptr);
  bool written = true;
  for (const ShortcutFile& file : files) {
    written = MakeShortcut(session, Widen936(file.target), group + L"\\" + Widen936(file.fileName)) && written;
  }
  return written;
}

void MakeShortcutsAhead(const InstallJob& job, ShortcutSession& session) {
  kit::List<kit::WideText> targets;
  if (job.options.CreateShortcuts) {
    for (const ShortcutFile& file : BuildClientShortcutFiles(*job.config, job.finalDir)) {
      targets.push_back(Widen936(file.target));
    }
  }
  for (const ShortcutFile& file : BuildStartMenuFiles(*job.config, job.finalDir))
    targets.push_back(Widen936(file.target));
  session.MakeAhead(std::move(targets), job.config->DisplayName);
}

kit::WideText ShortcutTarget(const kit::WideText& path) {
  ComPtr<IShellLinkW> link;
  if (FAILED(kit::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void()))) {
    return kit::WideText();
  }
  ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void())) || FAILED(file->Load(path.c_str(), STGM_READ))) {
    return kit::WideText();
  }
  wchar_t target[MAX_PATH] = L"";
  if (FAILED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH))) return kit::WideText();
  target[MAX_PATH - 1] = L'\0';
  return target;
}
