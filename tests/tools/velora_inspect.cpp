// velora_inspect: reports the windows of a Wine session for the GUI tests and
// sends them messages. Each command prints exactly one JSON object (UTF-8) on
// stdout. Exit code 0 means the request was understood (the object says what
// was found or whether the action worked); exit code 2 with {"error": "..."}
// means bad usage.
//
//   windows [--pid N | --all] [--exe NAME] [--class NAME] [--title TEXT]
//           [--visible] [--depth N]
//                          top-level windows (z-order, topmost first) with
//                          their layered attributes, region and children
//   point X Y              the window under a screen point and its root
//   cursor                 the cursor position
//   foreground             the foreground window and its thread's focus
//   processes              running processes (pid, parent, exe)
//   send-close HWND [ms]   WM_CLOSE through SendMessageTimeout
//   post HWND MSG WPARAM LPARAM [MSG WPARAM LPARAM]...
//                          one or more messages, posted in this order at once
//                          (they reach the window's queue in one go)
//   send HWND MSG WPARAM LPARAM [ms]
//   set-text HWND TEXT     WM_SETTEXT through SendMessageTimeout
//   activate HWND          SetForegroundWindow
//   acc HWND               the accessible object of the window's client area
//                          and of every descendant window's, as an
//                          assistive program reads them (AccessibleObject-
//                          FromWindow, then IAccessible: name, role, state,
//                          value, default action, location)
//   acc-do HWND            the default action of that object
//                          (accDoDefaultAction), as a screen reader does it
//   acc-when-shown PID W H MS
//                          waits up to MS for a visible top-level
//                          window of PID that is W x H, and reads it as acc
//                          does in the same process ("window": null if none)
//
// Numbers are decimal or 0x-hexadecimal; MSG may also be one of the names in
// kMessageNames. Windows can disappear at any moment while they are read;
// a window that is gone before its basic facts are read is left out, and
// every later query on it falls back to a neutral value.
#include <windows.h>

#include <oleacc.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "json_text.h"
#include "kit/handles.h"
#include "tool_output.h"

namespace {

// WM_GETTEXT is answered by the window's own thread; a busy or hung thread
// must not stall the report, so each text request has a bound.
constexpr UINT kTextTimeoutMs = 500;
constexpr DWORD_PTR kMaxTextChars = 32767;
constexpr UINT kDefaultSendTimeoutMs = 3000;
constexpr unsigned kMaxDepth = 64;
// A region made of single-pixel rows of a large window has thousands of
// rectangles; more than this would be noise in a report.
constexpr DWORD kMaxRegionRects = 20000;
constexpr size_t kMaxClassChars = 256;
constexpr DWORD kMaxWaitMs = 10 * 60 * 1000;

// ---- JSON output --------------------------------------------------------------

using json_text::JsonWriter;

void WriteHandle(JsonWriter& json, HWND hwnd) {
    if (hwnd == nullptr) {
        json.Null();
    } else {
        json.Unsigned(static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(hwnd)));
    }
}

// [left, top, right, bottom]
void WriteRectArray(JsonWriter& json, const RECT& rc) {
    json.BeginArray();
    json.Number(rc.left);
    json.Number(rc.top);
    json.Number(rc.right);
    json.Number(rc.bottom);
    json.EndArray();
}

void WriteRectObject(JsonWriter& json, const RECT& rc) {
    json.BeginObject();
    json.Key("left");
    json.Number(rc.left);
    json.Key("top");
    json.Number(rc.top);
    json.Key("right");
    json.Number(rc.right);
    json.Key("bottom");
    json.Number(rc.bottom);
    json.EndObject();
}

using tool_output::Emit;
using tool_output::UsageError;
using tool_output::WriteStdout;

// ---- argument parsing -----------------------------------------------------------

using tool_output::Is;

// Decimal or 0x-hexadecimal, optionally negative (coordinates and LPARAMs);
// the magnitude must fit in 64 bits.
bool ParseInteger(const wchar_t* psz, long long& llValue) {
    if (psz == nullptr || *psz == L'\0') return false;
    bool bNegative = false;
    if (*psz == L'-') {
        bNegative = true;
        ++psz;
    }
    unsigned base = 10;
    if (psz[0] == L'0' && (psz[1] == L'x' || psz[1] == L'X')) {
        base = 16;
        psz += 2;
    }
    if (*psz == L'\0') return false;
    unsigned long long ull = 0;
    for (; *psz != L'\0'; ++psz) {
        wchar_t ch = *psz;
        unsigned digit;
        if (ch >= L'0' && ch <= L'9') {
            digit = static_cast<unsigned>(ch - L'0');
        } else if (base == 16 && ch >= L'a' && ch <= L'f') {
            digit = static_cast<unsigned>(ch - L'a' + 10);
        } else if (base == 16 && ch >= L'A' && ch <= L'F') {
            digit = static_cast<unsigned>(ch - L'A' + 10);
        } else {
            return false;
        }
        if (ull > (0xFFFFFFFFFFFFFFFFULL - digit) / base) return false;
        ull = ull * base + digit;
    }
    // The bit pattern is what a WPARAM/LPARAM carries; the sign only matters
    // for the small values a test writes by hand.
    llValue = static_cast<long long>(bNegative ? 0ULL - ull : ull);
    return true;
}

bool ParseCoordinate(const wchar_t* psz, LONG& lValue) {
    long long ll = 0;
    if (!ParseInteger(psz, ll) || ll < -0x7FFFFFFFLL || ll > 0x7FFFFFFFLL) return false;
    lValue = static_cast<LONG>(ll);
    return true;
}

bool ParseUnsigned32(const wchar_t* psz, DWORD& dwValue) {
    long long ll = 0;
    if (!ParseInteger(psz, ll) || ll < 0 || ll > 0xFFFFFFFFLL) return false;
    dwValue = static_cast<DWORD>(ll);
    return true;
}

bool ParseHwnd(const wchar_t* psz, HWND& hwnd) {
    long long ll = 0;
    if (!ParseInteger(psz, ll) || ll <= 0) return false;
    hwnd = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(ll));
    return true;
}

struct MessageName {
    const wchar_t* pszName;
    UINT uMsg;
};

const MessageName kMessageNames[] = {
    {L"WM_NULL", WM_NULL},
    {L"WM_CLOSE", WM_CLOSE},
    {L"WM_QUIT", WM_QUIT},
    {L"WM_COMMAND", WM_COMMAND},
    {L"WM_SYSCOMMAND", WM_SYSCOMMAND},
    {L"WM_TIMER", WM_TIMER},
    {L"WM_KEYDOWN", WM_KEYDOWN},
    {L"WM_KEYUP", WM_KEYUP},
    {L"WM_CHAR", WM_CHAR},
    {L"WM_LBUTTONDOWN", WM_LBUTTONDOWN},
    {L"WM_LBUTTONUP", WM_LBUTTONUP},
    {L"WM_MOUSEMOVE", WM_MOUSEMOVE},
    {L"WM_NCLBUTTONDOWN", WM_NCLBUTTONDOWN},
    {L"WM_ACTIVATE", WM_ACTIVATE},
    {L"WM_SHOWWINDOW", WM_SHOWWINDOW},
    {L"WM_USER", WM_USER},
    {L"BM_CLICK", BM_CLICK},
    {L"BM_GETCHECK", BM_GETCHECK},
    {L"BM_SETCHECK", BM_SETCHECK},
    {L"WM_GETTEXTLENGTH", WM_GETTEXTLENGTH},
};

bool ParseMessage(const wchar_t* psz, UINT& uMsg) {
    for (const MessageName& entry : kMessageNames) {
        if (CompareStringOrdinal(psz, -1, entry.pszName, -1, TRUE) == CSTR_EQUAL) {
            uMsg = entry.uMsg;
            return true;
        }
    }
    DWORD dw = 0;
    if (!ParseUnsigned32(psz, dw)) return false;
    uMsg = dw;
    return true;
}

// ---- reading windows ----------------------------------------------------------------

std::wstring ClassOf(HWND hwnd) {
    wchar_t sz[kMaxClassChars + 1];
    int n = GetClassNameW(hwnd, sz, static_cast<int>(kMaxClassChars + 1));
    if (n <= 0) return std::wstring();
    if (static_cast<size_t>(n) > kMaxClassChars) n = static_cast<int>(kMaxClassChars);
    return std::wstring(sz, static_cast<size_t>(n));
}

// The text as the window itself answers WM_GETTEXT (skinned controls may keep
// their own), falling back to the text the system stores when the owning
// thread does not answer in time.
std::wstring TextOf(HWND hwnd) {
    const UINT uFlags = SMTO_ABORTIFHUNG | SMTO_BLOCK;
    DWORD_PTR dwLen = 0;
    if (SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, uFlags, kTextTimeoutMs, &dwLen) != 0) {
        if (dwLen > kMaxTextChars) dwLen = kMaxTextChars;
        // The text may grow between the two messages; WM_GETTEXT never writes
        // more than the wParam it is given, terminator included.
        std::wstring str(static_cast<size_t>(dwLen) + 1, L'\0');
        DWORD_PTR dwCopied = 0;
        if (SendMessageTimeoutW(hwnd, WM_GETTEXT, static_cast<WPARAM>(dwLen + 1), reinterpret_cast<LPARAM>(&str[0]),
                                uFlags, kTextTimeoutMs, &dwCopied) != 0) {
            if (dwCopied > dwLen) dwCopied = dwLen;
            size_t nEnd = 0;
            while (nEnd < dwCopied && str[nEnd] != L'\0') ++nEnd;
            str.resize(nEnd);
            return str;
        }
    }
    std::wstring str(kMaxTextChars + 1, L'\0');
    int n = InternalGetWindowText(hwnd, &str[0], static_cast<int>(kMaxTextChars + 1));
    if (n <= 0) return std::wstring();
    if (static_cast<size_t>(n) > kMaxTextChars) n = static_cast<int>(kMaxTextChars);
    str.resize(static_cast<size_t>(n));
    return str;
}

// The window region in window coordinates (origin at the window rectangle's
// top-left corner), or null when the window has none.
void WriteRegion(JsonWriter& json, HWND hwnd) {
    const UniqueRegion rgn(CreateRectRgn(0, 0, 0, 0));
    int nType = rgn.get() != nullptr ? GetWindowRgn(hwnd, rgn.get()) : ERROR;
    if (nType == ERROR) {
        json.Null();
        return;
    }
    json.BeginObject();
    json.Key("type");
    json.Number(nType);
    RECT rcBox = {};
    GetRgnBox(rgn.get(), &rcBox);
    json.Key("box");
    WriteRectArray(json, rcBox);
    std::vector<BYTE> vecData;
    DWORD dwSize = GetRegionData(rgn.get(), 0, nullptr);
    DWORD dwCount = 0;
    if (dwSize >= sizeof(RGNDATAHEADER)) {
        vecData.resize(dwSize);
        DWORD dwGot = GetRegionData(rgn.get(), dwSize, reinterpret_cast<RGNDATA*>(vecData.data()));
        if (dwGot >= sizeof(RGNDATAHEADER) && dwGot <= dwSize) {
            const RGNDATAHEADER* pHeader = reinterpret_cast<const RGNDATAHEADER*>(vecData.data());
            // Trust the header only as far as the bytes actually returned.
            DWORD dwRoom = static_cast<DWORD>((dwGot - sizeof(RGNDATAHEADER)) / sizeof(RECT));
            dwCount = pHeader->nCount < dwRoom ? pHeader->nCount : dwRoom;
        } else {
            vecData.clear();
        }
    }
    json.Key("count");
    json.Unsigned(dwCount);
    json.Key("truncated");
    json.Bool(dwCount > kMaxRegionRects);
    json.Key("rects");
    json.BeginArray();
    const BYTE* pRects = vecData.empty() ? nullptr : vecData.data() + sizeof(RGNDATAHEADER);
    for (DWORD i = 0; pRects != nullptr && i < dwCount && i < kMaxRegionRects; ++i) {
        RECT rc;
        CopyMemory(&rc, pRects + static_cast<size_t>(i) * sizeof(RECT), sizeof(RECT));
        WriteRectArray(json, rc);
    }
    json.EndArray();
    json.EndObject();
}

// "has" is the WS_EX_LAYERED style; the attributes exist only once the owner
// called SetLayeredWindowAttributes (not for UpdateLayeredWindow windows).
void WriteLayered(JsonWriter& json, HWND hwnd, LONG_PTR lExStyle) {
    json.BeginObject();
    json.Key("has");
    json.Bool((lExStyle & WS_EX_LAYERED) != 0);
    COLORREF crKey = 0;
    BYTE bAlpha = 0;
    DWORD dwFlags = 0;
    BOOL bGot = (lExStyle & WS_EX_LAYERED) != 0 && GetLayeredWindowAttributes(hwnd, &crKey, &bAlpha, &dwFlags);
    json.Key("attributes");
    json.Bool(bGot != FALSE);
    json.Key("alpha");
    if (bGot && (dwFlags & LWA_ALPHA) != 0) {
        json.Unsigned(bAlpha);
    } else {
        json.Null();
    }
    json.Key("key");
    if (bGot && (dwFlags & LWA_COLORKEY) != 0) {
        json.Unsigned(crKey);
    } else {
        json.Null();
    }
    json.Key("flags");
    json.Unsigned(bGot ? dwFlags : 0);
    json.EndObject();
}

struct ChildList {
    HWND hParent;
    std::vector<HWND> vecChildren;
};

BOOL CALLBACK CollectDirectChild(HWND hwnd, LPARAM lParam) {
    ChildList* pList = reinterpret_cast<ChildList*>(lParam);
    // EnumChildWindows walks all descendants; only the direct ones are kept
    // here so that the report nests like the window tree.
    if (GetAncestor(hwnd, GA_PARENT) == pList->hParent) pList->vecChildren.push_back(hwnd);
    return TRUE;
}

void WriteChildren(JsonWriter& json, HWND hParent, unsigned nDepthLeft);

// Writes one child; false when it vanished while it was being read. The
// caller discards what was written then: a window being destroyed answers
// some queries with neutral values (no class, not visible), and only a final
// check that it still exists tells a real answer from such a one.
bool WriteChild(JsonWriter& json, HWND hwnd, HWND hParent, unsigned nDepthLeft) {
    RECT rcScreen = {};
    if (!GetWindowRect(hwnd, &rcScreen)) return false;
    std::wstring strClass = ClassOf(hwnd);
    if (strClass.empty()) return false;
    RECT rcInParent = rcScreen;
    MapWindowPoints(HWND_DESKTOP, hParent, reinterpret_cast<POINT*>(&rcInParent), 2);
    LONG_PTR lStyle = GetWindowLongPtrW(hwnd, GWL_STYLE);
    LONG_PTR lExStyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    json.BeginObject();
    json.Key("hwnd");
    WriteHandle(json, hwnd);
    json.Key("class");
    json.String(strClass);
    json.Key("text");
    json.String(TextOf(hwnd));
    json.Key("id");
    json.Number(GetDlgCtrlID(hwnd));
    json.Key("rect");
    WriteRectObject(json, rcScreen);
    json.Key("rect_in_parent");
    WriteRectObject(json, rcInParent);
    json.Key("visible");
    json.Bool(IsWindowVisible(hwnd) != FALSE);
    json.Key("enabled");
    json.Bool(IsWindowEnabled(hwnd) != FALSE);
    json.Key("style");
    json.Unsigned(static_cast<DWORD>(lStyle));
    json.Key("exstyle");
    json.Unsigned(static_cast<DWORD>(lExStyle));
    json.Key("children");
    WriteChildren(json, hwnd, nDepthLeft);
    json.EndObject();
    return IsWindow(hwnd) != FALSE;
}

void WriteChildren(JsonWriter& json, HWND hParent, unsigned nDepthLeft) {
    json.BeginArray();
    if (nDepthLeft > 0) {
        ChildList list;
        list.hParent = hParent;
        EnumChildWindows(hParent, CollectDirectChild, reinterpret_cast<LPARAM>(&list));
        for (HWND hChild : list.vecChildren) {
            // Each child goes through a scratch writer so that one that
            // vanishes halfway leaves no entry behind.
            if (!IsWindow(hChild)) continue;
            JsonWriter scratch;
            if (WriteChild(scratch, hChild, hParent, nDepthLeft - 1)) json.Raw(scratch.Text());
        }
    }
    json.EndArray();
}

// ---- process names ---------------------------------------------------------------

struct ProcessEntry {
    DWORD dwPid;
    DWORD dwParent;
    DWORD dwThreads;
    std::wstring strExe;
};

std::vector<ProcessEntry> SnapshotProcesses() {
    std::vector<ProcessEntry> vec;
    const UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return vec;
    PROCESSENTRY32W pe = {};
    pe.dwSize = sizeof(pe);
    for (BOOL b = Process32FirstW(snapshot.get(), &pe); b; b = Process32NextW(snapshot.get(), &pe)) {
        ProcessEntry entry;
        entry.dwPid = pe.th32ProcessID;
        entry.dwParent = pe.th32ParentProcessID;
        entry.dwThreads = pe.cntThreads;
        size_t n = 0;
        while (n < MAX_PATH && pe.szExeFile[n] != L'\0') ++n;
        entry.strExe.assign(pe.szExeFile, n);
        vec.push_back(entry);
        pe.dwSize = sizeof(pe);
    }
    return vec;
}

std::wstring ExeOf(const std::vector<ProcessEntry>& vec, DWORD dwPid) {
    for (const ProcessEntry& entry : vec) {
        if (entry.dwPid == dwPid) return entry.strExe;
    }
    return std::wstring();
}

// ---- commands ------------------------------------------------------------------------

struct WindowFilter {
    bool bByPid = false;
    DWORD dwPid = 0;
    const wchar_t* pszExe = nullptr;
    const wchar_t* pszClass = nullptr;
    const wchar_t* pszTitle = nullptr;
    bool bVisibleOnly = false;
    unsigned nDepth = kMaxDepth;
};

BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM lParam) {
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
    return TRUE;
}

bool EqualsNoCase(const std::wstring& str, const wchar_t* psz) {
    return CompareStringOrdinal(str.c_str(), -1, psz, -1, TRUE) == CSTR_EQUAL;
}

// Writes one top-level window; false when it is filtered out or vanished
// while it was being read (the caller then discards what was written, as for
// children).
bool WriteTopLevel(JsonWriter& json, HWND hwnd, const WindowFilter& filter,
                   const std::vector<ProcessEntry>& vecProcesses) {
    DWORD dwPid = 0;
    DWORD dwTid = GetWindowThreadProcessId(hwnd, &dwPid);
    if (dwTid == 0) return false;
    if (filter.bByPid && dwPid != filter.dwPid) return false;
    std::wstring strExe = ExeOf(vecProcesses, dwPid);
    if (filter.pszExe != nullptr && !EqualsNoCase(strExe, filter.pszExe)) return false;
    bool bVisible = IsWindowVisible(hwnd) != FALSE;
    if (filter.bVisibleOnly && !bVisible) return false;
    std::wstring strClass = ClassOf(hwnd);
    if (strClass.empty()) return false;
    if (filter.pszClass != nullptr && !EqualsNoCase(strClass, filter.pszClass)) return false;
    std::wstring strTitle = TextOf(hwnd);
    if (filter.pszTitle != nullptr && strTitle != filter.pszTitle) return false;
    RECT rcWindow = {};
    if (!GetWindowRect(hwnd, &rcWindow)) return false;
    RECT rcClient = {};
    GetClientRect(hwnd, &rcClient);
    POINT ptClient = {0, 0};
    ClientToScreen(hwnd, &ptClient);
    LONG_PTR lStyle = GetWindowLongPtrW(hwnd, GWL_STYLE);
    LONG_PTR lExStyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);

    json.BeginObject();
    json.Key("hwnd");
    WriteHandle(json, hwnd);
    json.Key("pid");
    json.Unsigned(dwPid);
    json.Key("tid");
    json.Unsigned(dwTid);
    json.Key("exe");
    json.String(strExe);
    json.Key("class");
    json.String(strClass);
    json.Key("title");
    json.String(strTitle);
    json.Key("rect");
    WriteRectObject(json, rcWindow);
    json.Key("client");
    json.BeginObject();
    json.Key("width");
    json.Number(rcClient.right - rcClient.left);
    json.Key("height");
    json.Number(rcClient.bottom - rcClient.top);
    json.Key("x");
    json.Number(ptClient.x);
    json.Key("y");
    json.Number(ptClient.y);
    json.EndObject();
    json.Key("visible");
    json.Bool(bVisible);
    json.Key("enabled");
    json.Bool(IsWindowEnabled(hwnd) != FALSE);
    json.Key("iconic");
    json.Bool(IsIconic(hwnd) != FALSE);
    json.Key("style");
    json.Unsigned(static_cast<DWORD>(lStyle));
    json.Key("exstyle");
    json.Unsigned(static_cast<DWORD>(lExStyle));
    json.Key("topmost");
    json.Bool((lExStyle & WS_EX_TOPMOST) != 0);
    json.Key("owner");
    WriteHandle(json, GetWindow(hwnd, GW_OWNER));
    json.Key("layered");
    WriteLayered(json, hwnd, lExStyle);
    json.Key("region");
    WriteRegion(json, hwnd);
    json.Key("children");
    WriteChildren(json, hwnd, filter.nDepth);
    json.EndObject();
    return IsWindow(hwnd) != FALSE;
}

int CmdWindows(int argc, wchar_t** argv) {
    WindowFilter filter;
    for (int i = 2; i < argc; ++i) {
        const bool bHasValue = i + 1 < argc;
        if (Is(argv[i], L"--all")) {
            filter.bByPid = false;
        } else if (Is(argv[i], L"--visible")) {
            filter.bVisibleOnly = true;
        } else if (Is(argv[i], L"--pid") && bHasValue) {
            if (!ParseUnsigned32(argv[++i], filter.dwPid)) return UsageError("--pid needs a number");
            filter.bByPid = true;
        } else if (Is(argv[i], L"--exe") && bHasValue) {
            filter.pszExe = argv[++i];
        } else if (Is(argv[i], L"--class") && bHasValue) {
            filter.pszClass = argv[++i];
        } else if (Is(argv[i], L"--title") && bHasValue) {
            filter.pszTitle = argv[++i];
        } else if (Is(argv[i], L"--depth") && bHasValue) {
            DWORD dw = 0;
            if (!ParseUnsigned32(argv[++i], dw)) return UsageError("--depth needs a number");
            filter.nDepth = dw < kMaxDepth ? dw : kMaxDepth;
        } else {
            return UsageError(
                "usage: windows [--pid N | --all] [--exe NAME] [--class NAME] [--title TEXT] [--visible] [--depth N]");
        }
    }
    std::vector<ProcessEntry> vecProcesses = SnapshotProcesses();
    std::vector<HWND> vecTop;
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&vecTop));

    JsonWriter json;
    json.BeginObject();
    json.Key("windows");
    json.BeginArray();
    for (HWND hwnd : vecTop) {
        if (!IsWindow(hwnd)) continue;
        // Same reason as for children: a vanished window leaves no trace.
        JsonWriter scratch;
        if (WriteTopLevel(scratch, hwnd, filter, vecProcesses)) json.Raw(scratch.Text());
    }
    json.EndArray();
    json.EndObject();
    return Emit(json);
}

void WriteWindowBrief(JsonWriter& json, HWND hwnd) {
    if (hwnd == nullptr || !IsWindow(hwnd)) {
        json.Null();
        return;
    }
    DWORD dwPid = 0;
    DWORD dwTid = GetWindowThreadProcessId(hwnd, &dwPid);
    RECT rc = {};
    GetWindowRect(hwnd, &rc);
    json.BeginObject();
    json.Key("hwnd");
    WriteHandle(json, hwnd);
    json.Key("pid");
    json.Unsigned(dwPid);
    json.Key("tid");
    json.Unsigned(dwTid);
    json.Key("class");
    json.String(ClassOf(hwnd));
    json.Key("text");
    json.String(TextOf(hwnd));
    json.Key("id");
    json.Number((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) != 0 ? GetDlgCtrlID(hwnd) : 0);
    json.Key("rect");
    WriteRectObject(json, rc);
    json.EndObject();
}

int CmdPoint(const wchar_t* pszX, const wchar_t* pszY) {
    POINT pt = {};
    if (!ParseCoordinate(pszX, pt.x) || !ParseCoordinate(pszY, pt.y)) return UsageError("X and Y must be numbers");
    HWND hwnd = WindowFromPoint(pt);
    JsonWriter json;
    json.BeginObject();
    json.Key("x");
    json.Number(pt.x);
    json.Key("y");
    json.Number(pt.y);
    json.Key("window");
    WriteWindowBrief(json, hwnd);
    json.Key("root");
    WriteWindowBrief(json, hwnd != nullptr ? GetAncestor(hwnd, GA_ROOT) : nullptr);
    json.EndObject();
    return Emit(json);
}

int CmdCursor() {
    POINT pt = {};
    BOOL bOk = GetCursorPos(&pt);
    JsonWriter json;
    json.BeginObject();
    json.Key("ok");
    json.Bool(bOk != FALSE);
    json.Key("x");
    json.Number(pt.x);
    json.Key("y");
    json.Number(pt.y);
    json.EndObject();
    return Emit(json);
}

int CmdForeground() {
    HWND hwnd = GetForegroundWindow();
    GUITHREADINFO gti = {};
    gti.cbSize = sizeof(gti);
    DWORD dwTid = hwnd != nullptr ? GetWindowThreadProcessId(hwnd, nullptr) : 0;
    BOOL bInfo = dwTid != 0 && GetGUIThreadInfo(dwTid, &gti);
    JsonWriter json;
    json.BeginObject();
    json.Key("foreground");
    WriteWindowBrief(json, hwnd);
    json.Key("active");
    WriteWindowBrief(json, bInfo ? gti.hwndActive : nullptr);
    json.Key("focus");
    WriteWindowBrief(json, bInfo ? gti.hwndFocus : nullptr);
    json.Key("capture");
    WriteWindowBrief(json, bInfo ? gti.hwndCapture : nullptr);
    // GUI_INMOVESIZE: the system's move/size loop runs, e.g. after a press on
    // a caption; a drag can wait for it before moving the pointer.
    json.Key("flags");
    json.Unsigned(bInfo ? gti.flags : 0);
    json.Key("in_move_size");
    json.Bool(bInfo && (gti.flags & GUI_INMOVESIZE) != 0);
    json.Key("move_size");
    WriteWindowBrief(json, bInfo ? gti.hwndMoveSize : nullptr);
    json.EndObject();
    return Emit(json);
}

int CmdProcesses() {
    JsonWriter json;
    json.BeginObject();
    json.Key("processes");
    json.BeginArray();
    for (const ProcessEntry& entry : SnapshotProcesses()) {
        json.BeginObject();
        json.Key("pid");
        json.Unsigned(entry.dwPid);
        json.Key("ppid");
        json.Unsigned(entry.dwParent);
        json.Key("threads");
        json.Unsigned(entry.dwThreads);
        json.Key("exe");
        json.String(entry.strExe);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return Emit(json);
}

// The reply of SendMessageTimeout: "sent" false with "timed_out" true when
// the window did not answer in time (it may still act on the message later,
// e.g. when WM_CLOSE opens a modal confirmation that waits for the user).
int EmitSendResult(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT uTimeoutMs) {
    DWORD_PTR dwResult = 0;
    SetLastError(ERROR_SUCCESS);
    LRESULT lr = SendMessageTimeoutW(hwnd, uMsg, wParam, lParam, SMTO_NORMAL, uTimeoutMs, &dwResult);
    DWORD dwError = lr == 0 ? GetLastError() : ERROR_SUCCESS;
    JsonWriter json;
    json.BeginObject();
    json.Key("hwnd");
    WriteHandle(json, hwnd);
    json.Key("exists_after");
    json.Bool(IsWindow(hwnd) != FALSE);
    json.Key("sent");
    json.Bool(lr != 0);
    json.Key("timed_out");
    json.Bool(lr == 0 && dwError == ERROR_TIMEOUT);
    json.Key("result");
    json.Number(static_cast<long long>(dwResult));
    json.Key("error");
    json.Unsigned(dwError);
    json.EndObject();
    return Emit(json);
}

bool ParseTimeout(int argc, wchar_t** argv, int nIndex, UINT& uMs) {
    uMs = kDefaultSendTimeoutMs;
    if (argc <= nIndex) return true;
    DWORD dw = 0;
    if (!ParseUnsigned32(argv[nIndex], dw) || dw == 0 || dw > 600000) return false;
    uMs = dw;
    return true;
}

int CmdSendClose(int argc, wchar_t** argv) {
    HWND hwnd = nullptr;
    UINT uMs = 0;
    if (argc < 3 || argc > 4 || !ParseHwnd(argv[2], hwnd) || !ParseTimeout(argc, argv, 3, uMs)) {
        return UsageError("usage: send-close HWND [timeout-ms]");
    }
    return EmitSendResult(hwnd, WM_CLOSE, 0, 0, uMs);
}

bool ParseMessageArgs(wchar_t** argv, HWND& hwnd, UINT& uMsg, WPARAM& wParam, LPARAM& lParam) {
    long long llW = 0;
    long long llL = 0;
    if (!ParseHwnd(argv[2], hwnd) || !ParseMessage(argv[3], uMsg) || !ParseInteger(argv[4], llW) ||
        !ParseInteger(argv[5], llL)) {
        return false;
    }
    wParam = static_cast<WPARAM>(llW);
    lParam = static_cast<LPARAM>(llL);
    return true;
}

int CmdPost(int argc, wchar_t** argv) {
    struct Message {
        UINT uMsg;
        WPARAM wParam;
        LPARAM lParam;
    };
    HWND hwnd = nullptr;
    std::vector<Message> vecMessages;
    // Every message is read before the first is posted, so that a bad one posts none.
    const bool bShape = argc >= 6 && (argc - 3) % 3 == 0 && ParseHwnd(argv[2], hwnd);
    for (int i = 3; bShape && i < argc; i += 3) {
        Message msg = {};
        long long llW = 0;
        long long llL = 0;
        if (!ParseMessage(argv[i], msg.uMsg) || !ParseInteger(argv[i + 1], llW) || !ParseInteger(argv[i + 2], llL)) {
            vecMessages.clear();
            break;
        }
        msg.wParam = static_cast<WPARAM>(llW);
        msg.lParam = static_cast<LPARAM>(llL);
        vecMessages.push_back(msg);
    }
    if (vecMessages.empty()) return UsageError("usage: post HWND MSG WPARAM LPARAM [MSG WPARAM LPARAM]...");
    BOOL bOk = TRUE;
    for (const Message& msg : vecMessages) {
        if (bOk) bOk = PostMessageW(hwnd, msg.uMsg, msg.wParam, msg.lParam);
    }
    DWORD dwError = bOk ? ERROR_SUCCESS : GetLastError();
    JsonWriter json;
    json.BeginObject();
    json.Key("hwnd");
    WriteHandle(json, hwnd);
    json.Key("posted");
    json.Bool(bOk != FALSE);
    json.Key("error");
    json.Unsigned(dwError);
    json.EndObject();
    return Emit(json);
}

int CmdSend(int argc, wchar_t** argv) {
    HWND hwnd = nullptr;
    UINT uMsg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    UINT uMs = 0;
    if (argc < 6 || argc > 7 || !ParseMessageArgs(argv, hwnd, uMsg, wParam, lParam) ||
        !ParseTimeout(argc, argv, 6, uMs)) {
        return UsageError("usage: send HWND MSG WPARAM LPARAM [timeout-ms]");
    }
    // Parameters are plain numbers: a pointer into this process would mean
    // nothing to the receiver, so messages that carry one are refused.
    if (uMsg == WM_SETTEXT || uMsg == WM_GETTEXT) return UsageError("use set-text for window texts");
    return EmitSendResult(hwnd, uMsg, wParam, lParam, uMs);
}

// SetForegroundWindow from outside the window's process: Wine lets it
// through and moves the X input focus with it, which is what makes xdotool
// keys arrive at that window.
int CmdActivate(int argc, wchar_t** argv) {
    HWND hwnd = nullptr;
    if (argc != 3 || !ParseHwnd(argv[2], hwnd)) return UsageError("usage: activate HWND");
    BOOL bOk = SetForegroundWindow(hwnd);
    JsonWriter json;
    json.BeginObject();
    json.Key("hwnd");
    WriteHandle(json, hwnd);
    json.Key("ok");
    json.Bool(bOk != FALSE);
    json.Key("foreground");
    WriteHandle(json, GetForegroundWindow());
    json.EndObject();
    return Emit(json);
}

int CmdSetText(int argc, wchar_t** argv) {
    HWND hwnd = nullptr;
    if (argc != 4 || !ParseHwnd(argv[2], hwnd)) return UsageError("usage: set-text HWND TEXT");
    if (wcslen(argv[3]) > kMaxTextChars) return UsageError("text too long");
    // WM_SETTEXT is marshalled across processes by the system, so the text
    // arrives in the receiver's memory.
    return EmitSendResult(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]), kDefaultSendTimeoutMs);
}

// ---- accessibility -------------------------------------------------------------

// The names of the state bits, as the platform's documentation spells them.
struct StateName {
    LONG lBit;
    const char* pszName;
};

const StateName kStateNames[] = {
    {STATE_SYSTEM_UNAVAILABLE, "unavailable"}, {STATE_SYSTEM_SELECTED, "selected"},
    {STATE_SYSTEM_FOCUSED, "focused"},         {STATE_SYSTEM_PRESSED, "pressed"},
    {STATE_SYSTEM_CHECKED, "checked"},         {STATE_SYSTEM_MIXED, "mixed"},
    {STATE_SYSTEM_READONLY, "readonly"},       {STATE_SYSTEM_HOTTRACKED, "hottracked"},
    {STATE_SYSTEM_DEFAULT, "default"},         {STATE_SYSTEM_EXPANDED, "expanded"},
    {STATE_SYSTEM_COLLAPSED, "collapsed"},     {STATE_SYSTEM_BUSY, "busy"},
    {STATE_SYSTEM_INVISIBLE, "invisible"},     {STATE_SYSTEM_OFFSCREEN, "offscreen"},
    {STATE_SYSTEM_SIZEABLE, "sizeable"},       {STATE_SYSTEM_MOVEABLE, "moveable"},
    {STATE_SYSTEM_FOCUSABLE, "focusable"},     {STATE_SYSTEM_SELECTABLE, "selectable"},
    {STATE_SYSTEM_LINKED, "linked"},           {STATE_SYSTEM_TRAVERSED, "traversed"},
    {STATE_SYSTEM_PROTECTED, "protected"},     {STATE_SYSTEM_HASPOPUP, "haspopup"},
};

VARIANT SelfChild() {
    VARIANT var;
    VariantInit(&var);
    var.vt = VT_I4;
    var.lVal = CHILDID_SELF;
    return var;
}

// A BSTR answer: the text, or null when the object gave none (S_FALSE, an
// error, or no string).
void WriteBstrAnswer(JsonWriter& json, HRESULT hr, BSTR bstr) {
    if (SUCCEEDED(hr) && bstr != nullptr) {
        json.String(bstr, SysStringLen(bstr));
    } else {
        json.Null();
    }
    SysFreeString(bstr);
}

void WriteHresult(JsonWriter& json, const char* pszKey, HRESULT hr) {
    json.Key(pszKey);
    json.Unsigned(static_cast<unsigned long>(hr));
}

// One window's object: what AccessibleObjectFromWindow answered, and the
// IAccessible answers about the object itself (CHILDID_SELF); then the same
// for each child window.
void WriteAccessible(JsonWriter& json, HWND hwnd, unsigned nDepthLeft) {
    json.BeginObject();
    json.Key("hwnd");
    WriteHandle(json, hwnd);
    json.Key("class");
    json.String(ClassOf(hwnd));
    json.Key("text");
    json.String(TextOf(hwnd));
    json.Key("id");
    json.Number((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) != 0 ? GetDlgCtrlID(hwnd) : 0);

    ComPtr<IAccessible> acc;
    HRESULT hr = AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, acc.put_void());
    WriteHresult(json, "object_hr", hr);
    json.Key("ok");
    json.Bool(SUCCEEDED(hr) && acc);
    if (SUCCEEDED(hr) && acc) {
        const VARIANT self = SelfChild();
        BSTR bstr = nullptr;
        hr = acc->get_accName(self, &bstr);
        WriteHresult(json, "name_hr", hr);
        json.Key("name");
        WriteBstrAnswer(json, hr, bstr);

        VARIANT var;
        VariantInit(&var);
        hr = acc->get_accRole(self, &var);
        json.Key("role");
        if (SUCCEEDED(hr) && var.vt == VT_I4) {
            json.Number(var.lVal);
            wchar_t szRole[128] = L"";
            UINT n = GetRoleTextW(static_cast<DWORD>(var.lVal), szRole, 128);
            json.Key("role_text");
            json.String(szRole, n < 128 ? n : 127);
        } else {
            json.Null();
        }
        VariantClear(&var);

        hr = acc->get_accState(self, &var);
        json.Key("state");
        if (SUCCEEDED(hr) && var.vt == VT_I4) {
            json.Unsigned(static_cast<unsigned long>(var.lVal));
            json.Key("states");
            json.BeginArray();
            for (const StateName& entry : kStateNames) {
                if ((var.lVal & entry.lBit) != 0) json.Ascii(entry.pszName);
            }
            json.EndArray();
        } else {
            json.Null();
        }
        VariantClear(&var);

        bstr = nullptr;
        hr = acc->get_accValue(self, &bstr);
        json.Key("value");
        WriteBstrAnswer(json, hr, bstr);

        bstr = nullptr;
        hr = acc->get_accDefaultAction(self, &bstr);
        json.Key("default_action");
        WriteBstrAnswer(json, hr, bstr);

        LONG lCount = 0;
        hr = acc->get_accChildCount(&lCount);
        json.Key("child_count");
        if (SUCCEEDED(hr)) {
            json.Number(lCount);
        } else {
            json.Null();
        }

        LONG l = 0, t = 0, w = 0, h = 0;
        hr = acc->accLocation(&l, &t, &w, &h, self);
        json.Key("location");
        if (SUCCEEDED(hr)) {
            json.BeginArray();
            json.Number(l);
            json.Number(t);
            json.Number(w);
            json.Number(h);
            json.EndArray();
        } else {
            json.Null();
        }
    }
    json.Key("children");
    json.BeginArray();
    if (nDepthLeft > 0) {
        ChildList list;
        list.hParent = hwnd;
        EnumChildWindows(hwnd, CollectDirectChild, reinterpret_cast<LPARAM>(&list));
        for (HWND hChild : list.vecChildren) {
            if (IsWindow(hChild)) WriteAccessible(json, hChild, nDepthLeft - 1);
        }
    }
    json.EndArray();
    json.EndObject();
}

int CmdAcc(int argc, wchar_t** argv) {
    HWND hwnd = nullptr;
    if (argc != 3 || !ParseHwnd(argv[2], hwnd)) return UsageError("usage: acc HWND");
    ComScope com;
    JsonWriter json;
    json.BeginObject();
    json.Key("exists");
    json.Bool(IsWindow(hwnd) != FALSE);
    json.Key("window");
    if (IsWindow(hwnd)) {
        WriteAccessible(json, hwnd, kMaxDepth);
    } else {
        json.Null();
    }
    json.EndObject();
    return Emit(json);
}

// The first visible top-level window of a process that has this size. It is
// found and read in one process: a window that lives for a moment only (a
// notice that fades in, holds and goes) can be gone between two inspector
// runs on a loaded machine, where starting a process takes longer
// than the window lives; looking and reading here leaves no such gap.
HWND FindShownWindow(DWORD dwPid, LONG cx, LONG cy) {
    std::vector<HWND> vecTop;
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&vecTop));
    for (HWND hwnd : vecTop) {
        DWORD dwOwner = 0;
        GetWindowThreadProcessId(hwnd, &dwOwner);
        RECT rc = {};
        if (dwOwner != dwPid || !IsWindowVisible(hwnd) || !GetWindowRect(hwnd, &rc)) continue;
        if (rc.right - rc.left == cx && rc.bottom - rc.top == cy) return hwnd;
    }
    return nullptr;
}

int CmdAccWhenShown(int argc, wchar_t** argv) {
    DWORD dwPid = 0, dwWidth = 0, dwHeight = 0, dwTimeout = 0;
    if (argc != 6 || !ParseUnsigned32(argv[2], dwPid) || !ParseUnsigned32(argv[3], dwWidth) ||
        !ParseUnsigned32(argv[4], dwHeight) || !ParseUnsigned32(argv[5], dwTimeout) || dwTimeout > kMaxWaitMs) {
        return UsageError("usage: acc-when-shown PID WIDTH HEIGHT TIMEOUT-MS");
    }
    ComScope com;
    const ULONGLONG ullDeadline = GetTickCount64() + dwTimeout;
    for (;;) {
        HWND hwnd = FindShownWindow(dwPid, static_cast<LONG>(dwWidth), static_cast<LONG>(dwHeight));
        if (hwnd != nullptr) {
            JsonWriter scratch;
            WriteAccessible(scratch, hwnd, kMaxDepth);
            // A window that went while it was read is looked for again.
            if (IsWindow(hwnd)) {
                JsonWriter json;
                json.BeginObject();
                json.Key("window");
                json.Raw(scratch.Text());
                json.EndObject();
                return Emit(json);
            }
        }
        if (GetTickCount64() >= ullDeadline) break;
        Sleep(10);
    }
    JsonWriter json;
    json.BeginObject();
    json.Key("window");
    json.Null();
    json.EndObject();
    return Emit(json);
}

int CmdAccDo(int argc, wchar_t** argv) {
    HWND hwnd = nullptr;
    if (argc != 3 || !ParseHwnd(argv[2], hwnd)) return UsageError("usage: acc-do HWND");
    ComScope com;
    ComPtr<IAccessible> acc;
    HRESULT hr = AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, acc.put_void());
    JsonWriter json;
    json.BeginObject();
    json.Key("hwnd");
    WriteHandle(json, hwnd);
    WriteHresult(json, "object_hr", hr);
    if (SUCCEEDED(hr) && acc) hr = acc->accDoDefaultAction(SelfChild());
    WriteHresult(json, "hr", hr);
    json.Key("done");
    json.Bool(hr == S_OK);
    json.EndObject();
    return Emit(json);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Coordinates are reported in the same pixels xdotool moves the pointer in.
    SetProcessDPIAware();
    if (argc < 2) return UsageError("usage: velora_inspect <command> [arguments]");
    const wchar_t* pszCmd = argv[1];
    if (Is(pszCmd, L"windows")) return CmdWindows(argc, argv);
    if (Is(pszCmd, L"point")) {
        if (argc != 4) return UsageError("usage: point X Y");
        return CmdPoint(argv[2], argv[3]);
    }
    if (Is(pszCmd, L"cursor")) {
        if (argc != 2) return UsageError("usage: cursor");
        return CmdCursor();
    }
    if (Is(pszCmd, L"foreground")) {
        if (argc != 2) return UsageError("usage: foreground");
        return CmdForeground();
    }
    if (Is(pszCmd, L"processes")) {
        if (argc != 2) return UsageError("usage: processes");
        return CmdProcesses();
    }
    if (Is(pszCmd, L"send-close")) return CmdSendClose(argc, argv);
    if (Is(pszCmd, L"post")) return CmdPost(argc, argv);
    if (Is(pszCmd, L"send")) return CmdSend(argc, argv);
    if (Is(pszCmd, L"set-text")) return CmdSetText(argc, argv);
    if (Is(pszCmd, L"activate")) return CmdActivate(argc, argv);
    if (Is(pszCmd, L"acc")) return CmdAcc(argc, argv);
    if (Is(pszCmd, L"acc-do")) return CmdAccDo(argc, argv);
    if (Is(pszCmd, L"acc-when-shown")) return CmdAccWhenShown(argc, argv);
    return UsageError("unknown command");
}
