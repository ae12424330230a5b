// velora_hook: a DLL with one hook procedure that the probe (refuse-topmost-dialogs) sets for every program of the
// session. Windows (and Wine) load the DLL into each program that creates a window and call the procedure there.
// It refuses the creation of a topmost dialog by velora_setup.exe: of the wizard's windows only the completion notice
// is one, so a test can see what the wizard does when that notice cannot be opened.
#include <windows.h>

#include <cwchar>

namespace {

constexpr ULONG_PTR kDialogClassAtom = 0x8002;  // WC_DIALOG

bool InSetupProgram() {
    wchar_t szPath[MAX_PATH] = L"";
    const DWORD dwLength = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    if (dwLength == 0 || dwLength >= MAX_PATH) return false;
    const wchar_t* pszName = std::wcsrchr(szPath, L'\\');
    return _wcsicmp(pszName != nullptr ? pszName + 1 : szPath, L"velora_setup.exe") == 0;
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK RefuseTopmostDialogs(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode == HCBT_CREATEWND) {
        const CREATESTRUCTW* pCreate = reinterpret_cast<const CBT_CREATEWNDW*>(lParam)->lpcs;
        const bool bDialog =
            IS_INTRESOURCE(pCreate->lpszClass) && reinterpret_cast<ULONG_PTR>(pCreate->lpszClass) == kDialogClassAtom;
        // A nonzero answer keeps the window from being created.
        if (bDialog && (pCreate->dwExStyle & WS_EX_TOPMOST) != 0 && InSetupProgram()) return 1;
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}
