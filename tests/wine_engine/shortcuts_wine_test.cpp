// The shortcut session: a link to a target linked before is written with that link's bytes, and those are the
// bytes a fresh link object makes for the target; a failed link leaves nothing behind it wrong; the shell hears of
// every link written, from the session's own thread, after TellShell; links made ahead are the same bytes.
#include <windows.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "engine/shortcuts.h"
#include "kit/handles.h"
#include "tests/wine_common/check.h"

namespace {

std::string ReadAll(const std::wstring& path) {
  std::string bytes;
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return bytes;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  return bytes;
}

void Touch(const std::wstring& path) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

// SHChangeNotify's news for one folder, as the shell hands it to a window registered for it.
constexpr UINT kNotice = WM_APP + 7;
std::vector<std::wstring> g_heard;

LRESULT CALLBACK NoticeWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kNotice) return DefWindowProcW(window, message, wParam, lParam);
  PIDLIST_ABSOLUTE* items = nullptr;
  LONG event = 0;
  HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(wParam), static_cast<DWORD>(lParam), &items, &event);
  if (lock != nullptr) {
    wchar_t path[MAX_PATH] = L"";
    if ((event & SHCNE_CREATE) != 0 && items != nullptr && items[0] != nullptr &&
        SHGetPathFromIDListW(items[0], path)) {
      g_heard.push_back(path);
    }
    SHChangeNotification_Unlock(lock);
  }
  return 0;
}

std::string Shown(const std::wstring& path) {
  char text[MAX_PATH * 2] = "";
  WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, text, sizeof text, nullptr, nullptr);
  return text;
}

bool Heard(const std::wstring& path) {
  for (const std::wstring& heard : g_heard) {
    if (lstrcmpiW(heard.c_str(), path.c_str()) == 0) return true;
  }
  return false;
}

}  // namespace

void TestShortcutSession() {
  check::Group("ShortcutSession");
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The targets in a folder of their own: a link holds its target folder's time, which the links must not change.
  const std::wstring targets = std::wstring(temp) + L"velora_targets";
  const std::wstring dir = std::wstring(temp) + L"velora_links";
  CreateDirectoryW(targets.c_str(), nullptr);
  CreateDirectoryW(dir.c_str(), nullptr);
  const std::wstring client = targets + L"\\velora.exe";
  const std::wstring repair = targets + L"\\LspUnhook.exe";
  const std::wstring other = targets + L"\\unist000.exe";
  Touch(client);
  Touch(repair);
  Touch(other);

  const ComScope com;
  // The shell's news of the folder's new files, registered before any is written.
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = NoticeWindow;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"VeloraNoticeTest";
  RegisterClassW(&windowClass);
  const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      windowClass.hInstance, nullptr);
  // The folder as the shell names a path it is told of (SHCNF_PATHW), watched with what is below it.
  UniqueCoTaskMem<LPITEMIDLIST> folder;
  folder.reset(SHSimpleIDListFromPath(dir.c_str()));
  SHChangeNotifyEntry entry = {folder.get(), TRUE};
  const ULONG registration = SHChangeNotifyRegister(
      window, SHCNRF_ShellLevel | SHCNRF_InterruptLevel | SHCNRF_NewDelivery, SHCNE_CREATE, kNotice, 1, &entry);

  // Each row: a link and its target; the rows after the first of a target reuse its bytes, the client's again after
  // the repair tool's.
  const struct {
    const wchar_t* name;
    const std::wstring* target;
  } rows[] = {{L"a.lnk", &client}, {L"b.lnk", &client}, {L"c.lnk", &repair}, {L"d.lnk", &client}};
  std::vector<std::wstring> written;
  {
    ShortcutSession session;
    for (const auto& row : rows) {
      written.push_back(dir + L"\\" + row.name);
      CHECK_THAT(SUCCEEDED(session.CreateShortcut(row.target->c_str(), written.back().c_str())), Shown(row.name));
    }
    // A link that cannot be written (its folder is missing) fails, and the next one to the same target is whole.
    CHECK(FAILED(session.CreateShortcut(client.c_str(), (dir + L"\\missing\\x.lnk").c_str())));
    written.push_back(dir + L"\\e.lnk");
    CHECK(SUCCEEDED(session.CreateShortcut(client.c_str(), written.back().c_str())));
    session.TellShell();
    // The shell's news comes to this thread's window while the session's thread tells it: the messages are taken
    // before the session is waited for.
    const DWORD until = GetTickCount() + 5000;
    while (g_heard.size() < written.size() && GetTickCount() < until) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    session.WaitForShell();
  }
  // What a session that made each link afresh writes.
  const std::wstring freshClient = dir + L"\\fresh_client.lnk";
  const std::wstring freshRepair = dir + L"\\fresh_repair.lnk";
  {
    ShortcutSession fresh;
    CHECK(SUCCEEDED(fresh.CreateShortcut(client.c_str(), freshClient.c_str())));
  }
  {
    ShortcutSession fresh;
    CHECK(SUCCEEDED(fresh.CreateShortcut(repair.c_str(), freshRepair.c_str())));
  }
  const std::string clientBytes = ReadAll(freshClient);
  const std::string repairBytes = ReadAll(freshRepair);
  CHECK(!clientBytes.empty() && clientBytes != repairBytes);
  for (std::size_t i = 0; i < written.size(); ++i) {
    const bool toRepair = i == 2;
    CHECK_THAT(ReadAll(written[i]) == (toRepair ? repairBytes : clientBytes), Shown(written[i]));
    CHECK_THAT(
        lstrcmpiW(ShortcutTarget(kit::WideText(written[i].c_str())).c_str(), (toRepair ? repair : client).c_str()) == 0,
        Shown(written[i]));
  }

  // Made ahead on the session's thread: the same bytes, for a target made ahead and for one that was not (made when
  // its link is written); the folders as the shell names them.
  {
    const std::wstring freshOther = dir + L"\\fresh_other.lnk";
    {
      ShortcutSession fresh;
      CHECK(SUCCEEDED(fresh.CreateShortcut(other.c_str(), freshOther.c_str())));
    }
    ShortcutSession ahead;
    kit::List<kit::WideText> aheadTargets;
    aheadTargets.push_back(kit::WideText(client.c_str()));
    aheadTargets.push_back(kit::WideText(repair.c_str()));
    aheadTargets.push_back(kit::WideText(client.c_str()));
    ahead.MakeAhead(std::move(aheadTargets), "Velora");
    const struct {
      const wchar_t* name;
      const std::wstring* target;
      const std::wstring* fresh;
    } aheadRows[] = {{L"ahead_client.lnk", &client, &freshClient},
                     {L"ahead_repair.lnk", &repair, &freshRepair},
                     {L"ahead_other.lnk", &other, &freshOther}};
    for (const auto& row : aheadRows) {
      const std::wstring path = dir + L"\\" + row.name;
      CHECK_THAT(SUCCEEDED(ahead.CreateShortcut(row.target->c_str(), path.c_str())), Shown(row.name));
      CHECK_THAT(ReadAll(path) == ReadAll(*row.fresh), Shown(row.name));
    }
    for (ShortcutPlace place : {ShortcutPlace::QuickLaunch, ShortcutPlace::TaskbarPin, ShortcutPlace::CommonDesktop,
                                ShortcutPlace::StartMenuGroup}) {
      const kit::WideText looked = ShortcutFolder(place, "Velora");
      CHECK_THAT(!looked.empty() && ahead.Folder(place, "Velora") == looked, Shown(looked.c_str()));
    }
  }

  // The shell heard of each link the session wrote, and of nothing it did not write.
  for (const std::wstring& path : written) CHECK_THAT(Heard(path), Shown(path));
  CHECK(!Heard(dir + L"\\missing\\x.lnk"));
  SHChangeNotifyDeregister(registration);
  DestroyWindow(window);
}
