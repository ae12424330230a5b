// velora_gui_fixture: a small window for the tests of the GUI harness itself.
// It has what the setup program's windows have (a layered popup with a window
// region, a drag strip that moves the window through WM_NCLBUTTONDOWN/HTCAPTION,
// text drawn in the skin's face) plus children whose input is logged, so that
// a test can tell where a click or a key really arrived.
//
// Every event is appended as one UTF-8 line to the file named by
// VELORA_FIXTURE_LOG (nothing is written without it):
//   ready HWND
//   WM_LBUTTONDOWN ID X Y | WM_LBUTTONUP ID X Y      ID 0 is the main window;
//                                                     X Y in that window's client area
//   BN_CLICKED ID | EN_CHANGE ID TEXT | WM_KEYDOWN ID VK
//   drag X Y                                          drag strip pressed (screen point)
//   moved LEFT TOP RIGHT BOTTOM                       after a move loop ended
//   WM_CLOSE
//
// With the argument --churn it also destroys and re-creates a second
// top-level window with children on a fast timer, so that a test can read
// windows while they vanish.
#include <windows.h>

#include <string>

#include "kit/handles.h"

namespace {

const wchar_t kClassName[] = L"VeloraGuiFixture";
const wchar_t kTitle[] = L"安装程序 Velora";
const wchar_t kFaceName[] = L"微软雅黑";

constexpr int kLeft = 200;
constexpr int kTop = 150;
constexpr int kWidth = 360;
constexpr int kHeight = 240;
// The strip at the top that drags the window, as a skinned title bar does.
constexpr int kDragStripHeight = 50;
// Below the main part the region narrows, so that it has two rectangles.
constexpr int kMainPartHeight = 200;
constexpr int kFootInset = 20;
constexpr BYTE kAlpha = 200;

constexpr int IDC_STATIC_TARGET = 101;
constexpr int IDC_BUTTON_TARGET = 102;
constexpr int IDC_EDIT_TARGET = 103;

constexpr DWORD kMaxWideText = 32768;

constexpr UINT_PTR IDT_CHURN = 1;
constexpr UINT kChurnIntervalMs = 5;
constexpr int kChurnChildren = 12;
const wchar_t kChurnClass[] = L"VeloraGuiChurn";

struct FixtureState {
    HWND m_hMain = nullptr;
    UniqueFont m_font;
    WNDPROC m_pfnStaticProc = nullptr;
    WNDPROC m_pfnButtonProc = nullptr;
    WNDPROC m_pfnEditProc = nullptr;
    HWND m_hChurn = nullptr;
};

FixtureState g_state;

std::string ToUtf8(const std::wstring& str) {
    if (str.empty()) return std::string();
    int nBytes =
        WideCharToMultiByte(CP_UTF8, 0, str.data(), static_cast<int>(str.size()), nullptr, 0, nullptr, nullptr);
    if (nBytes <= 0) return std::string();
    std::string out(static_cast<size_t>(nBytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, str.data(), static_cast<int>(str.size()), &out[0], nBytes, nullptr, nullptr);
    return out;
}

std::wstring Number(long long llValue) {
    wchar_t sz[24];
    size_t nPos = sizeof(sz) / sizeof(sz[0]);
    sz[--nPos] = L'\0';
    unsigned long long ull =
        llValue < 0 ? 0ULL - static_cast<unsigned long long>(llValue) : static_cast<unsigned long long>(llValue);
    do {
        sz[--nPos] = static_cast<wchar_t>(L'0' + ull % 10);
        ull /= 10;
    } while (ull != 0 && nPos > 1);
    if (llValue < 0) sz[--nPos] = L'-';
    return std::wstring(sz + nPos);
}

bool LogPath(std::wstring& strPath) {
    strPath.assign(kMaxWideText, L'\0');
    DWORD dwLen = GetEnvironmentVariableW(L"VELORA_FIXTURE_LOG", &strPath[0], kMaxWideText);
    if (dwLen == 0 || dwLen >= kMaxWideText) return false;
    strPath.resize(dwLen);
    return true;
}

// One write per line through FILE_APPEND_DATA, so that a reader polling the
// file never sees half a line from this writer.
void LogLine(const std::wstring& strLine) {
    std::wstring strPath;
    if (!LogPath(strPath)) return;
    std::string strBytes = ToUtf8(strLine);
    strBytes.push_back('\n');
    UniqueFile file(CreateFileW(strPath.c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    DWORD dwWritten = 0;
    WriteFile(file.get(), strBytes.data(), static_cast<DWORD>(strBytes.size()), &dwWritten, nullptr);
}

std::wstring TextOf(HWND hwnd) {
    int nLen = GetWindowTextLengthW(hwnd);
    if (nLen <= 0) return std::wstring();
    if (nLen > static_cast<int>(kMaxWideText)) nLen = static_cast<int>(kMaxWideText);
    std::wstring str(static_cast<size_t>(nLen) + 1, L'\0');
    int nGot = GetWindowTextW(hwnd, &str[0], nLen + 1);
    str.resize(nGot > 0 ? static_cast<size_t>(nGot) : 0);
    return str;
}

// Mouse positions are logged in the main window's client coordinates, so a
// test can compare them with where it aimed without knowing the child layout.
void LogMouse(const wchar_t* pszEvent, HWND hwnd, LPARAM lParam) {
    POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    MapWindowPoints(hwnd, g_state.m_hMain, &pt, 1);
    int nId = hwnd == g_state.m_hMain ? 0 : GetDlgCtrlID(hwnd);
    LogLine(std::wstring(pszEvent) + L" " + Number(nId) + L" " + Number(pt.x) + L" " + Number(pt.y));
}

LRESULT ChildInput(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam, WNDPROC pfnOriginal) {
    if (uMsg == WM_LBUTTONDOWN) LogMouse(L"WM_LBUTTONDOWN", hwnd, lParam);
    if (uMsg == WM_LBUTTONUP) LogMouse(L"WM_LBUTTONUP", hwnd, lParam);
    if (uMsg == WM_KEYDOWN) {
        LogLine(L"WM_KEYDOWN " + Number(GetDlgCtrlID(hwnd)) + L" " + Number(static_cast<long long>(wParam)));
    }
    return CallWindowProcW(pfnOriginal, hwnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK StaticSubclassProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ChildInput(hwnd, uMsg, wParam, lParam, g_state.m_pfnStaticProc);
}

LRESULT CALLBACK ButtonSubclassProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ChildInput(hwnd, uMsg, wParam, lParam, g_state.m_pfnButtonProc);
}

LRESULT CALLBACK EditSubclassProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ChildInput(hwnd, uMsg, wParam, lParam, g_state.m_pfnEditProc);
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr) return;
    RECT rcClient;
    GetClientRect(hwnd, &rcClient);
    {
        const UniqueBrush back(CreateSolidBrush(RGB(240, 248, 255)));
        const UniqueBrush strip(CreateSolidBrush(RGB(30, 90, 200)));
        if (back) FillRect(hdc, &rcClient, back.get());
        RECT rcStrip = {0, 0, rcClient.right, kDragStripHeight};
        if (strip) FillRect(hdc, &rcStrip, strip.get());
        if (g_state.m_font) {
            const SelectionScope selected(hdc, g_state.m_font.get());
            SetBkMode(hdc, TRANSPARENT);
            SetTextColor(hdc, RGB(255, 255, 255));
            DrawTextW(hdc, kTitle, -1, &rcStrip, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    EndPaint(hwnd, &ps);
}

WNDPROC Subclass(HWND hwnd, WNDPROC pfnNew) {
    return reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnNew)));
}

bool CreateChildren(HWND hwnd, HINSTANCE hInstance) {
    HWND hStatic = CreateWindowExW(0, L"STATIC", L"Fixture Static", WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_CENTER, 20,
                                   60, 150, 40, hwnd, reinterpret_cast<HMENU>(IDC_STATIC_TARGET), hInstance, nullptr);
    HWND hButton = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 190, 60,
                                   150, 40, hwnd, reinterpret_cast<HMENU>(IDC_BUTTON_TARGET), hInstance, nullptr);
    HWND hEdit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                 20, 130, 320, 30, hwnd, reinterpret_cast<HMENU>(IDC_EDIT_TARGET), hInstance, nullptr);
    if (hStatic == nullptr || hButton == nullptr || hEdit == nullptr) return false;
    g_state.m_pfnStaticProc = Subclass(hStatic, StaticSubclassProc);
    g_state.m_pfnButtonProc = Subclass(hButton, ButtonSubclassProc);
    g_state.m_pfnEditProc = Subclass(hEdit, EditSubclassProc);
    for (HWND hChild : {hStatic, hButton, hEdit}) {
        if (g_state.m_font) SendMessageW(hChild, WM_SETFONT, reinterpret_cast<WPARAM>(g_state.m_font.get()), 0);
    }
    return g_state.m_pfnStaticProc != nullptr && g_state.m_pfnButtonProc != nullptr && g_state.m_pfnEditProc != nullptr;
}

// One tick of --churn: a window with its children comes, lives for a number
// of ticks and goes, so that some window is always half-way. Its lives
// double from one tick to 64 and start again: the short ones vanish in the
// middle of a reader's queries, the long ones outlast a reader slowed down by
// a busy machine, so that a reader that only ever lands in the gaps is a
// fault of the reader, not of the timing.
void Churn(HINSTANCE hInstance) {
    static int nLife = 1;
    static int nTicksLeft = 0;
    if (g_state.m_hChurn != nullptr) {
        if (--nTicksLeft > 0) return;
        DestroyWindow(g_state.m_hChurn);
        g_state.m_hChurn = nullptr;
        nLife = nLife >= 64 ? 1 : nLife * 2;
        return;
    }
    nTicksLeft = nLife;
    HWND hwnd = CreateWindowExW(0, kChurnClass, L"churn", WS_POPUP | WS_VISIBLE, 700, 500, 200, 150, nullptr, nullptr,
                                hInstance, nullptr);
    if (hwnd == nullptr) return;
    for (int i = 0; i < kChurnChildren; ++i) {
        CreateWindowExW(0, L"STATIC", L"churn child", WS_CHILD | WS_VISIBLE, 0, i * 10, 200, 10, hwnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(1000 + i)), hInstance, nullptr);
    }
    g_state.m_hChurn = hwnd;
}

LRESULT CALLBACK FixtureWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_LBUTTONDOWN: {
        LogMouse(L"WM_LBUTTONDOWN", hwnd, lParam);
        POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (pt.y < kDragStripHeight) {
            // The skinned title bar: hand the press to the system's move loop
            // as if it had landed on a caption.
            ClientToScreen(hwnd, &pt);
            LogLine(L"drag " + Number(pt.x) + L" " + Number(pt.y));
            PostMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(pt.x, pt.y));
        }
        return 0;
    }
    case WM_LBUTTONUP:
        LogMouse(L"WM_LBUTTONUP", hwnd, lParam);
        return 0;
    case WM_EXITSIZEMOVE: {
        RECT rc = {};
        GetWindowRect(hwnd, &rc);
        LogLine(L"moved " + Number(rc.left) + L" " + Number(rc.top) + L" " + Number(rc.right) + L" " +
                Number(rc.bottom));
        return 0;
    }
    case WM_COMMAND: {
        int nId = LOWORD(wParam);
        int nCode = HIWORD(wParam);
        if (nId == IDC_BUTTON_TARGET && nCode == BN_CLICKED) LogLine(L"BN_CLICKED " + Number(nId));
        if (nId == IDC_STATIC_TARGET && nCode == STN_CLICKED) LogLine(L"STN_CLICKED " + Number(nId));
        if (nId == IDC_EDIT_TARGET && nCode == EN_CHANGE) {
            LogLine(L"EN_CHANGE " + Number(nId) + L" " + TextOf(reinterpret_cast<HWND>(lParam)));
        }
        return 0;
    }
    case WM_TIMER:
        if (wParam == IDT_CHURN) {
            Churn(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd, GWLP_HINSTANCE)));
            return 0;
        }
        break;
    case WM_CLOSE:
        LogLine(L"WM_CLOSE");
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, uMsg, wParam, lParam);
}

// Region of the window in window coordinates: the main part and a narrower
// foot. The region object belongs to the system once SetWindowRgn succeeds.
bool ApplyRegion(HWND hwnd) {
    UniqueRegion main(CreateRectRgn(0, 0, kWidth, kMainPartHeight));
    const UniqueRegion foot(CreateRectRgn(kFootInset, kMainPartHeight, kWidth - kFootInset, kHeight));
    const bool bOk = main && foot && CombineRgn(main.get(), main.get(), foot.get(), RGN_OR) != ERROR;
    if (!bOk || SetWindowRgn(hwnd, main.get(), TRUE) == 0) return false;
    main.release();
    return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, PWSTR pszCmdLine, int) {
    const bool bChurn = pszCmdLine != nullptr && wcscmp(pszCmdLine, L"--churn") == 0;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = FixtureWndProc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kClassName;
    if (RegisterClassExW(&wc) == 0) return 1;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kChurnClass;
    if (RegisterClassExW(&wc) == 0) return 1;

    g_state.m_font.reset(CreateFontW(-22, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kFaceName));
    // Created hidden: the attributes and the region are in place before the
    // window is first shown, as the setup program does before a fade-in.
    HWND hwnd = CreateWindowExW(WS_EX_LAYERED, kClassName, kTitle, WS_POPUP | WS_CLIPCHILDREN, kLeft, kTop, kWidth,
                                kHeight, nullptr, nullptr, hInstance, nullptr);
    if (hwnd == nullptr) return 1;
    g_state.m_hMain = hwnd;
    if (!SetLayeredWindowAttributes(hwnd, 0, kAlpha, LWA_ALPHA) || !ApplyRegion(hwnd) ||
        !CreateChildren(hwnd, hInstance)) {
        DestroyWindow(hwnd);
        return 1;
    }
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    SetForegroundWindow(hwnd);
    SetFocus(GetDlgItem(hwnd, IDC_EDIT_TARGET));
    if (bChurn && SetTimer(hwnd, IDT_CHURN, kChurnIntervalMs, nullptr) == 0) {
        DestroyWindow(hwnd);
        return 1;
    }
    LogLine(L"ready " + Number(static_cast<long long>(reinterpret_cast<ULONG_PTR>(hwnd))));

    MSG msg;
    for (;;) {
        BOOL bRet = GetMessageW(&msg, nullptr, 0, 0);
        if (bRet == 0 || bRet == -1) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    g_state.m_font.reset();
    return 0;
}
