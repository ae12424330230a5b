// Stand-in for the Velora client (velora.exe). The setup program looks for a
// running client by its window marks and asks it to close with WM_CLOSE, so
// this program keeps a marked top-level window and a marked descendant, and
// records every WM_CLOSE it receives in the stand-in log.
//
// Environment switches:
//   VELORA_CLIENT_MARKS        both (default) | none | main | wrong
//   VELORA_CLIENT_IGNORE_CLOSE 1: record WM_CLOSE but keep running
//   VELORA_CLIENT_HOLD         a file (full path) kept open without sharing
//                              while the client runs, as Windows keeps the
//                              files of a running program: nothing can
//                              replace it until the client has ended
#include <windows.h>

#include <string>

#include "kit/handles.h"
#include "standin_log.h"

namespace {

const wchar_t kMainClass[] = L"VeloraClientStandin";
const wchar_t kChildClass[] = L"VeloraClientStandinChild";
const wchar_t kMainTitle[] = L"Velora";
const wchar_t kMainMark[] = L"{625922BE-A44B-40a8-B944-805C674807A5}";
const wchar_t kChildMark[] = L"{FEB89833-9EB9-4240-9647-A0FA64524977}";

constexpr UINT_PTR IDT_EXIT = 1;
// The exit waits a little after the first WM_CLOSE so that a second one the
// setup program has already posted is still received and recorded.
constexpr UINT kExitDelayMs = 300;

enum class MarkMode { Both, None, MainOnly, Wrong };

struct ClientState {
    HWND m_hMain = nullptr;
    HWND m_hChild = nullptr;
    MarkMode m_eMarks = MarkMode::Both;
    bool m_bIgnoreClose = false;
    bool m_bExitPending = false;
};

ClientState g_state;

bool EqualsNoCase(const std::wstring& str, const wchar_t* psz) {
    return CompareStringOrdinal(str.c_str(), -1, psz, -1, TRUE) == CSTR_EQUAL;
}

MarkMode ReadMarkMode() {
    std::wstring str;
    if (!standin::ReadEnvironment(L"VELORA_CLIENT_MARKS", str)) return MarkMode::Both;
    if (EqualsNoCase(str, L"none")) return MarkMode::None;
    if (EqualsNoCase(str, L"main")) return MarkMode::MainOnly;
    if (EqualsNoCase(str, L"wrong")) return MarkMode::Wrong;
    return MarkMode::Both;
}

bool ReadIgnoreClose() {
    std::wstring str;
    return standin::ReadEnvironment(L"VELORA_CLIENT_IGNORE_CLOSE", str) && str == L"1";
}

std::wstring UnsignedText(unsigned long long ullValue) {
    wchar_t sz[24];
    size_t nPos = sizeof(sz) / sizeof(sz[0]);
    sz[--nPos] = L'\0';
    do {
        sz[--nPos] = static_cast<wchar_t>(L'0' + ullValue % 10);
        ullValue /= 10;
    } while (ullValue != 0 && nPos > 0);
    return std::wstring(sz + nPos);
}

std::wstring SignedText(long long llValue) {
    if (llValue >= 0) return UnsignedText(static_cast<unsigned long long>(llValue));
    // Negate in unsigned arithmetic so that the most negative value is exact.
    return L"-" + UnsignedText(0ULL - static_cast<unsigned long long>(llValue));
}

void ApplyMarks() {
    HWND hMain = g_state.m_hMain;
    HWND hChild = g_state.m_hChild;
    switch (g_state.m_eMarks) {
    case MarkMode::Both:
        SetPropW(hMain, kMainMark, reinterpret_cast<HANDLE>(hMain));
        SetPropW(hChild, kChildMark, reinterpret_cast<HANDLE>(hChild));
        break;
    case MarkMode::MainOnly:
        SetPropW(hMain, kMainMark, reinterpret_cast<HANDLE>(hMain));
        break;
    case MarkMode::Wrong:
        // Both properties exist, but each holds the other window's handle, as
        // a foreign program that copied the names would.
        SetPropW(hMain, kMainMark, reinterpret_cast<HANDLE>(hChild));
        SetPropW(hChild, kChildMark, reinterpret_cast<HANDLE>(hMain));
        break;
    case MarkMode::None:
        break;
    }
}

void RecordClose(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    std::wstring strLine = standin::OwnFileName();
    strLine += L"\tWM_CLOSE ";
    strLine += UnsignedText(static_cast<unsigned long long>(wParam));
    strLine += L' ';
    strLine += SignedText(static_cast<long long>(lParam));
    strLine += hwnd == g_state.m_hMain ? L" main" : L" child";
    strLine += L'\t';
    strLine += standin::CurrentDirectory();
    standin::AppendLogLine(strLine);
}

LRESULT CALLBACK StandinWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_CLOSE:
        // Closing is handled here for both windows: the default handling would
        // destroy only the window that received the message.
        RecordClose(hwnd, wParam, lParam);
        if (!g_state.m_bIgnoreClose && !g_state.m_bExitPending && g_state.m_hMain != nullptr) {
            g_state.m_bExitPending = SetTimer(g_state.m_hMain, IDT_EXIT, kExitDelayMs, nullptr) != 0;
            if (!g_state.m_bExitPending) DestroyWindow(g_state.m_hMain);
        }
        return 0;
    case WM_TIMER:
        if (hwnd == g_state.m_hMain && wParam == IDT_EXIT) {
            KillTimer(hwnd, IDT_EXIT);
            DestroyWindow(hwnd);
            return 0;
        }
        break;
    case WM_DESTROY:
        // Properties must be removed before the window is gone.
        RemovePropW(hwnd, kMainMark);
        RemovePropW(hwnd, kChildMark);
        if (hwnd == g_state.m_hMain) {
            g_state.m_hMain = nullptr;
            PostQuitMessage(0);
        } else if (hwnd == g_state.m_hChild) {
            g_state.m_hChild = nullptr;
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, uMsg, wParam, lParam);
}

bool RegisterClasses(HINSTANCE hInstance) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = StandinWndProc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kMainClass;
    if (RegisterClassExW(&wc) == 0) return false;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kChildClass;
    return RegisterClassExW(&wc) != 0;
}

bool CreateWindows(HINSTANCE hInstance) {
    // A fixed position rather than CW_USEDEFAULT keeps the window where
    // screenshots expect it and avoids the show-command reading of y.
    g_state.m_hMain = CreateWindowExW(0, kMainClass, kMainTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                                      nullptr, nullptr, hInstance, nullptr);
    if (g_state.m_hMain == nullptr) return false;
    g_state.m_hChild = CreateWindowExW(0, kChildClass, L"VeloraChild", WS_CHILD | WS_VISIBLE, 10, 10, 120, 60,
                                       g_state.m_hMain, nullptr, hInstance, nullptr);
    if (g_state.m_hChild == nullptr) {
        DestroyWindow(g_state.m_hMain);
        return false;
    }
    ApplyMarks();
    UpdateWindow(g_state.m_hMain);
    return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, PWSTR, int) {
    standin::LogStart();
    std::wstring strHold;
    UniqueFile held;
    if (standin::ReadEnvironment(L"VELORA_CLIENT_HOLD", strHold) && !strHold.empty()) {
        held.reset(
            CreateFileW(strHold.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!held) return 2;  // the test asked for a hold it cannot have
    }
    g_state.m_eMarks = ReadMarkMode();
    g_state.m_bIgnoreClose = ReadIgnoreClose();
    if (!RegisterClasses(hInstance) || !CreateWindows(hInstance)) return 1;

    MSG msg;
    for (;;) {
        BOOL bRet = GetMessageW(&msg, nullptr, 0, 0);
        if (bRet == 0 || bRet == -1) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
