#include "kit/common_controls.h"

#include "kit/system_proc.h"

namespace kit {
namespace {

struct CommonControls {
  decltype(&::InitCommonControlsEx) initCommonControlsEx = nullptr;
  decltype(&::SetWindowSubclass) setWindowSubclass = nullptr;
  decltype(&::RemoveWindowSubclass) removeWindowSubclass = nullptr;
  decltype(&::DefSubclassProc) defSubclassProc = nullptr;
};

// Loaded by name, not by path: the name is what the manifest redirects to version 6. Only the system folder is
// searched (or, where that flag is unknown, the search the process has been restricted to).
HMODULE LoadCommonControlsLibrary() {
  HMODULE module = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module != nullptr ? module : LoadLibraryW(L"comctl32.dll");
}

const CommonControls& Library() {
  static const CommonControls library = [] {
    CommonControls found;
    if (LoadCommonControlsLibrary() == nullptr) return found;
    found.initCommonControlsEx = VELORA_SYSTEM_PROC(L"comctl32", InitCommonControlsEx);
    found.setWindowSubclass = VELORA_SYSTEM_PROC(L"comctl32", SetWindowSubclass);
    found.removeWindowSubclass = VELORA_SYSTEM_PROC(L"comctl32", RemoveWindowSubclass);
    found.defSubclassProc = VELORA_SYSTEM_PROC(L"comctl32", DefSubclassProc);
    return found;
  }();
  return library;
}

DWORD WINAPI AskForDesktop(LPVOID) {
  GetDesktopWindow();
  return 0;
}

}  // namespace

UniqueHandle StartWindowSystem() {
  DWORD threadId = 0;
  return UniqueHandle(CreateThread(nullptr, 0, AskForDesktop, nullptr, 0, &threadId));
}

bool InitCommonControls(DWORD classes) {
  const auto init = Library().initCommonControlsEx;
  INITCOMMONCONTROLSEX controls = {sizeof controls, classes};
  return init != nullptr && init(&controls);
}

BOOL SetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data) {
  const auto set = Library().setWindowSubclass;
  return set != nullptr ? set(window, proc, id, data) : FALSE;
}

BOOL RemoveWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id) {
  const auto remove = Library().removeWindowSubclass;
  return remove != nullptr ? remove(window, proc, id) : FALSE;
}

LRESULT DefSubclassProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto pass = Library().defSubclassProc;
  return pass != nullptr ? pass(window, msg, wParam, lParam) : DefWindowProcW(window, msg, wParam, lParam);
}

}  // namespace kit
