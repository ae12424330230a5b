// velora_probe: looks inside a Wine prefix for the tests. Each subcommand
// prints exactly one JSON object (UTF-8) on stdout. Exit code 0 means the
// request was understood (the object says whether the thing exists or the
// action worked); exit code 2 with {"error": "..."} means bad usage.
//
//   reg <subkey>                              HKLM, 32-bit view: values and subkeys
//   reg64 <subkey>                            the same in the 64-bit view
//   reg-set <subkey> <name> <type> <hexdata>  create the key, set a raw value
//   reg-mkkey <subkey> | reg-del <subkey>     create / delete a key (32-bit view)
//   lnk <file.lnk>                            fields of a shell link
//   lnk-write <file.lnk> <target>             a shell link as the setup program writes one (working directory the
//                                             target's folder, shown normally)
//   hold <path> [ms] [how]                    open until stdin EOF or ms: without sharing (how "exclusive", the
//                                             default), read and write sharing only ("rw": no delete sharing), or
//                                             for reading, sharing only reading ("r": a program there still starts)
//   acl <path>                                owner and DACL as SDDL
//   attr <path>                               file attributes
//   folders                                   special folders as the setup program sees them
//   mutex-hold <name> [ms]                    keep a named mutex until stdin EOF or ms
//   refuse-topmost-dialogs <dll> [ms]         set the dll's RefuseTopmostDialogs as the session's CBT hook until
//                                             stdin EOF or ms (velora_hook.dll: no completion notice can open)
//   worker-hold <exe name> [ms]               suspend the program's windowless thread of its own (its install
//                                             worker) until stdin EOF or ms, then resume it
//   pending-renames                           PendingFileRenameOperations (64-bit view)
//   version <file> <name>...                  the version resource as Windows reads it (GetFileVersionInfoW,
//                                             VerQueryValueW): fixed versions, translations, and each named string
//                                             of the first translation's block
#include <windows.h>

#include <aclapi.h>
#include <objbase.h>
#include <sddl.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>
#include <winternl.h>
#include <winver.h>

#include <string>
#include <vector>

#include "json_text.h"
#include "kit/handles.h"
#include "tool_output.h"

namespace {

// Ten minutes in milliseconds; the hold commands use it when no [ms] argument is given.
constexpr DWORD kDefaultHoldMs = 600000;
// Registry value names are at most 16383 characters, key names 255.
constexpr DWORD kMaxValueNameChars = 16384;
// Room for a 255-character key name and its terminating NUL.
constexpr DWORD kMaxKeyNameChars = 256;
// No value this program reads legitimately comes near this; it only keeps a
// damaged or hostile value from exhausting memory.
constexpr DWORD kMaxValueBytes = 64u * 1024u * 1024u;
// Counted in UTF-16 units including the NUL. It sizes the buffers for shell link text and for an
// environment variable, whose value can be at most 32767 characters long.
constexpr DWORD kMaxWideText = 32768;

// ---- handle ownership (handles, keys and COM pointers: kit/handles.h) --------

class ComInit {
public:
    ComInit() : m_hr(CoInitialize(nullptr)) {}
    ~ComInit() {
        // S_FALSE (COM was already initialized on this thread) also counts as success and has to
        // be balanced by a CoUninitialize; a failed CoInitialize must not be.
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;
    HRESULT result() const { return m_hr; }

private:
    HRESULT m_hr;
};

// ---- JSON output --------------------------------------------------------------

using json_text::JsonWriter;

using tool_output::Emit;
using tool_output::UsageError;
using tool_output::WriteStdout;

// ---- argument parsing -----------------------------------------------------------

// Decimal, or hexadecimal with 0x; the whole argument must be a number that
// fits in 32 bits.
bool ParseDword(const wchar_t* psz, DWORD& dwValue) {
    // dwValue is written only on success, so after a failure the caller's variable still has its
    // earlier content.
    if (psz == nullptr || *psz == L'\0') return false;
    unsigned base = 10;
    if (psz[0] == L'0' && (psz[1] == L'x' || psz[1] == L'X')) {
        base = 16;
        psz += 2;
        // A bare "0x" has no digits and is refused.
        if (*psz == L'\0') return false;
    }
    unsigned long long ull = 0;
    for (; *psz != L'\0'; ++psz) {
        unsigned digit;
        wchar_t ch = *psz;
        if (ch >= L'0' && ch <= L'9') {
            digit = static_cast<unsigned>(ch - L'0');
        } else if (base == 16 && ch >= L'a' && ch <= L'f') {
            digit = static_cast<unsigned>(ch - L'a' + 10);
        } else if (base == 16 && ch >= L'A' && ch <= L'F') {
            digit = static_cast<unsigned>(ch - L'A' + 10);
        } else {
            // Signs, spaces and suffixes end up here, as do the letters a to f without the 0x
            // prefix.
            return false;
        }
        ull = ull * base + digit;
        // The limit is checked after each digit, so ull is at most 0xFFFFFFFF before the next
        // multiplication and the 64-bit sum cannot wrap, however long the argument is. "0x1F" goes
        // 0, 1, 31; "4294967296" fails at its last digit.
        if (ull > 0xFFFFFFFFULL) return false;
    }
    dwValue = static_cast<DWORD>(ull);
    return true;
}

// nIndex is a position in argv itself, not among the command's own arguments. A missing argument
// gives the default wait, one that is present but malformed gives false, and 0 is accepted as no
// wait at all.
bool ParseWaitMs(int argc, wchar_t** argv, int nIndex, DWORD& dwMs) {
    dwMs = kDefaultHoldMs;
    if (argc <= nIndex) return true;
    if (!ParseDword(argv[nIndex], dwMs)) return false;
    // Never an endless wait: INFINITE is one above the largest allowed value.
    if (dwMs == INFINITE) dwMs = INFINITE - 1;
    return true;
}

// Gives 0 to 15, or -1 for a character that is not a hex digit; callers test for a negative result
// before combining digits.
int HexDigit(wchar_t ch) {
    if (ch >= L'0' && ch <= L'9') return ch - L'0';
    if (ch >= L'a' && ch <= L'f') return ch - L'a' + 10;
    if (ch >= L'A' && ch <= L'F') return ch - L'A' + 10;
    return -1;
}

// Two digits make one byte, high digit first: "4f" gives 4 * 16 + 15 = 79. An empty string is
// valid and yields no bytes, which is how reg-set writes an empty value. After a false result
// vecBytes may hold the bytes parsed so far.
bool ParseHexBytes(const wchar_t* psz, std::vector<BYTE>& vecBytes) {
    vecBytes.clear();
    size_t n = wcslen(psz);
    // The even length checked here is what lets the loop read psz[i + 1] without a test of its
    // own.
    if (n % 2 != 0 || n / 2 > kMaxValueBytes) return false;
    vecBytes.reserve(n / 2);
    for (size_t i = 0; i < n; i += 2) {
        int hi = HexDigit(psz[i]);
        int lo = HexDigit(psz[i + 1]);
        if (hi < 0 || lo < 0) return false;
        vecBytes.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return true;
}

// Lower case, two digits per byte and no separators, the form that ParseHexBytes reads back.
std::string HexText(const BYTE* p, size_t n) {
    static const char kHex[] = "0123456789abcdef";
    std::string str;
    str.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        str += kHex[p[i] >> 4];
        str += kHex[p[i] & 0xF];
    }
    return str;
}

// ---- reg ------------------------------------------------------------------------

bool IsStringType(DWORD dwType) { return dwType == REG_SZ || dwType == REG_EXPAND_SZ || dwType == REG_MULTI_SZ; }

// Gives the raw bytes next to a decoded text, so a test can check exactly what was stored. For
// REG_SZ data 41 00 00 00 the object has size 4, hex "41000000", text "A" and nul_terminated true.
void WriteValue(JsonWriter& json, DWORD dwType, const BYTE* pData, DWORD cbData) {
    json.BeginObject();
    json.Key("type");
    json.Unsigned(dwType);
    json.Key("size");
    json.Unsigned(cbData);
    json.Key("hex");
    // Hex digits need no JSON escaping, so the quoted string can be written raw.
    json.Raw("\"" + HexText(pData, cbData) + "\"");
    json.Key("text");
    // The data is read as UTF-16 units; an odd trailing byte is not part of
    // any character.
    const size_t nUnits = cbData / 2;
    std::vector<wchar_t> vecUnits(nUnits);
    // Copied into wchar_t storage instead of casting pData, which is a byte buffer with no promise
    // of wchar_t alignment.
    if (nUnits > 0) CopyMemory(vecUnits.data(), pData, nUnits * 2);
    if (dwType == REG_SZ || dwType == REG_EXPAND_SZ) {
        size_t nLen = 0;
        while (nLen < nUnits && vecUnits[nLen] != L'\0') ++nLen;
        // The text ends at the first NUL or, if the stored string has none, at the last whole
        // unit. Anything after an embedded NUL shows up only in "hex".
        json.String(vecUnits.data(), nLen);
    } else {
        // REG_MULTI_SZ gets null here too, because a single string could not show where its parts
        // end; its content is in "hex".
        json.Null();
    }
    json.Key("nul_terminated");
    // Tells a properly ended string from one stored without its NUL, which "text" alone cannot
    // show. Bytes 41 00 give text "A" but false here; an odd byte count is false as well, and so
    // is any type that is not a string.
    json.Bool(IsStringType(dwType) && cbData % 2 == 0 && nUnits > 0 && vecUnits[nUnits - 1] == L'\0');
    json.EndObject();
}

// cchMaxName and cbMaxData are the maxima that CmdReg asked the key for. They are only starting
// sizes: the buffers live outside the loop, so once enlarged they stay enlarged for the values
// that follow.
void WriteValues(JsonWriter& json, HKEY hKey, DWORD cchMaxName, DWORD cbMaxData) {
    json.BeginObject();
    // The reported maximum leaves out the NUL, hence the + 1: a longest name of 10 characters gets
    // 11 units. The cap is the size that fits the longest possible name.
    std::vector<wchar_t> vecName(cchMaxName + 1 < kMaxValueNameChars ? cchMaxName + 1 : kMaxValueNameChars);
    // At least one byte, so that data() is a real pointer even when the key reports no data.
    std::vector<BYTE> vecData(cbMaxData == 0 ? 1 : (cbMaxData > kMaxValueBytes ? kMaxValueBytes : cbMaxData));
    for (DWORD dwIndex = 0;; ++dwIndex) {
        LONG lr = ERROR_MORE_DATA;
        DWORD cchName = 0;
        DWORD cbData = 0;
        DWORD dwType = 0;
        // A value may grow between the size query and the read; retry with a
        // bigger buffer a few times, within the fixed limits.
        for (int nAttempt = 0; nAttempt < 4; ++nAttempt) {
            // Both counts are input and output. RegEnumValueW overwrites them, so they have to be
            // set to the full buffer sizes again before each attempt.
            cchName = static_cast<DWORD>(vecName.size());
            cbData = static_cast<DWORD>(vecData.size());
            lr = RegEnumValueW(hKey, dwIndex, vecName.data(), &cchName, nullptr, &dwType, vecData.data(), &cbData);
            if (lr != ERROR_MORE_DATA) break;
            vecName.resize(kMaxValueNameChars);
            // ERROR_MORE_DATA can mean that the name or the data did not fit. The name buffer goes
            // straight to its maximum; the data buffer takes the reported size if that is larger
            // and doubles otherwise. With 16 bytes, a reported 40 gives 40 and a reported 10 gives
            // 32.
            size_t nWant = cbData > vecData.size() ? cbData : vecData.size() * 2;
            vecData.resize(nWant > kMaxValueBytes ? kMaxValueBytes : nWant);
        }
        if (lr == ERROR_NO_MORE_ITEMS) break;
        if (lr != ERROR_SUCCESS) {
            // Reported rather than skipped silently, so a test notices.
            json.Key(L"<unreadable value " + std::to_wstring(dwIndex) + L">");
            json.BeginObject();
            json.Key("error");
            json.Number(lr);
            json.EndObject();
            continue;
        }
        // On success cchName is the length without the NUL. The key's default value has an empty
        // name and so appears under the JSON key "".
        json.Key(std::wstring(vecName.data(), cchName));
        WriteValue(json, dwType, vecData.data(), cbData);
    }
    json.EndObject();
}

void WriteSubkeys(JsonWriter& json, HKEY hKey) {
    json.BeginArray();
    // One unit more than the longest name with its NUL needs, so there is no size query or retry
    // as there is for values.
    wchar_t szName[kMaxKeyNameChars + 1];
    for (DWORD dwIndex = 0;; ++dwIndex) {
        DWORD cchName = kMaxKeyNameChars + 1;
        LONG lr = RegEnumKeyExW(hKey, dwIndex, szName, &cchName, nullptr, nullptr, nullptr, nullptr);
        if (lr == ERROR_NO_MORE_ITEMS || lr != ERROR_SUCCESS) break;
        json.String(szName, cchName);
    }
    json.EndArray();
}

// view is KEY_WOW64_32KEY or KEY_WOW64_64KEY and picks the registry view to open, whatever the
// bitness of this program.
int CmdReg(const wchar_t* pszSubkey, REGSAM view) {
    UniqueKey key;
    LONG lr = RegOpenKeyExW(HKEY_LOCAL_MACHINE, pszSubkey, 0, KEY_READ | view, key.put());
    JsonWriter json;
    json.BeginObject();
    json.Key("exists");
    json.Bool(lr == ERROR_SUCCESS);
    if (lr != ERROR_SUCCESS) {
        // A missing key is an ordinary answer, told by "exists" alone. Another failure, such as
        // access denied, also leaves "exists" false, and "open_error" is what tells the two apart.
        if (lr != ERROR_FILE_NOT_FOUND) {
            json.Key("open_error");
            json.Number(lr);
        }
        // Empty containers keep the shape of the object the same, so a test can read "values" and
        // "subkeys" without checking "exists" first.
        json.Key("values");
        json.BeginObject();
        json.EndObject();
        json.Key("subkeys");
        json.BeginArray();
        json.EndArray();
        json.EndObject();
        return Emit(json);
    }
    DWORD cchMaxName = 0;
    DWORD cbMaxData = 0;
    // If this query fails both sizes stay 0; WriteValues then starts with one-element buffers and
    // enlarges them on ERROR_MORE_DATA.
    RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &cchMaxName, &cbMaxData,
                     nullptr, nullptr);
    json.Key("values");
    WriteValues(json, key.get(), cchMaxName, cbMaxData);
    json.Key("subkeys");
    WriteSubkeys(json, key.get());
    json.EndObject();
    return Emit(json);
}

// Shared answer of reg-set and reg-del. lr is a Win32 error code as the registry functions return
// it, not a GetLastError value; it is printed only on failure.
int EmitOk(LONG lr) {
    JsonWriter json;
    json.BeginObject();
    json.Key("ok");
    json.Bool(lr == ERROR_SUCCESS);
    if (lr != ERROR_SUCCESS) {
        json.Key("code");
        json.Number(lr);
    }
    json.EndObject();
    return Emit(json);
}

// Both arguments are parsed before the registry is touched, so a usage error leaves no half-made
// key behind. Type and bytes are stored as given, without checking that they match: type 1 with
// 4100 writes a REG_SZ that lacks its NUL.
int CmdRegSet(const wchar_t* pszSubkey, const wchar_t* pszName, const wchar_t* pszType, const wchar_t* pszHex) {
    DWORD dwType = 0;
    if (!ParseDword(pszType, dwType)) return UsageError("type must be a number");
    std::vector<BYTE> vecData;
    if (!ParseHexBytes(pszHex, vecData)) return UsageError("data must be an even number of hex digits");
    UniqueKey key;
    // Opens the key if it exists and creates it otherwise, including missing parent keys.
    LONG lr = RegCreateKeyExW(HKEY_LOCAL_MACHINE, pszSubkey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, key.put(), nullptr);
    if (lr == ERROR_SUCCESS) {
        // Empty data still gets a valid pointer: a null one means "no data
        // argument" to some implementations.
        static const BYTE kEmpty = 0;
        const BYTE* pData = vecData.empty() ? &kEmpty : vecData.data();
        lr = RegSetValueExW(key.get(), pszName, 0, dwType, pData, static_cast<DWORD>(vecData.size()));
    }
    return EmitOk(lr);
}

// Succeeds for a key that already exists too; "created" says which of the two happened.
int CmdRegMkkey(const wchar_t* pszSubkey) {
    UniqueKey key;
    DWORD dwDisposition = 0;
    LONG lr = RegCreateKeyExW(HKEY_LOCAL_MACHINE, pszSubkey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_WOW64_32KEY, nullptr, key.put(), &dwDisposition);
    JsonWriter json;
    json.BeginObject();
    json.Key("ok");
    json.Bool(lr == ERROR_SUCCESS);
    if (lr == ERROR_SUCCESS) {
        json.Key("created");
        json.Bool(dwDisposition == REG_CREATED_NEW_KEY);
    } else {
        json.Key("code");
        json.Number(lr);
    }
    json.EndObject();
    return Emit(json);
}

int CmdRegDel(const wchar_t* pszSubkey) {
    // RegDeleteKeyExW does not delete a key that still has subkeys, so a tree has to be removed
    // from its leaves upwards. A key that is not there gives ok false with its error code.
    return EmitOk(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, pszSubkey, KEY_WOW64_32KEY, 0));
}

// ---- lnk ------------------------------------------------------------------------

bool FileExists(const wchar_t* pszPath) { return GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES; }

// Wine's IShellLinkW::GetShowCmd reports 1 after Load whatever the file says,
// so the show command is read from its fixed place in the link header.
bool ReadShowCmdFromFile(const wchar_t* pszPath, DWORD& dwShowCmd) {
    // Shares everything, so the read does not get in the way of another program that has the link
    // open for writing or is deleting it.
    UniqueFile file(CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!static_cast<bool>(file)) return false;
    if (SetFilePointer(file.get(), 0x3C, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    BYTE ab[4] = {};
    DWORD dwRead = 0;
    // Seeking beyond the end of a file succeeds, so a file too short for the field is caught here
    // by the byte count.
    if (!ReadFile(file.get(), ab, sizeof(ab), &dwRead, nullptr) || dwRead != sizeof(ab)) return false;
    // The field is little-endian: bytes 03 00 00 00 give 3.
    dwShowCmd = static_cast<DWORD>(ab[0]) | (static_cast<DWORD>(ab[1]) << 8) | (static_cast<DWORD>(ab[2]) << 16) |
                (static_cast<DWORD>(ab[3]) << 24);
    return true;
}

// hr is the result of the getter that filled vecBuf. A failure prints null, while a success that
// left the buffer empty prints "", so a test can tell the two apart. vecBuf must not be empty,
// because its last unit is overwritten.
void WriteLinkString(JsonWriter& json, const char* pszKey, HRESULT hr, std::vector<wchar_t>& vecBuf) {
    json.Key(pszKey);
    if (FAILED(hr)) {
        json.Null();
        return;
    }
    // Guarantees an end for the string even if a getter filled the buffer completely.
    vecBuf.back() = L'\0';
    json.String(std::wstring(vecBuf.data()));
}

// A new shell link object and its file interface.
HRESULT NewShellLink(ComPtr<IShellLinkW>& link, ComPtr<IPersistFile>& file) {
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void());
    if (SUCCEEDED(hr)) hr = link->QueryInterface(IID_IPersistFile, file.put_void());
    return hr;
}

int CmdLnkWrite(const wchar_t* pszPath, const wchar_t* pszTarget) {
    std::wstring strFolder = pszTarget;
    const size_t nSlash = strFolder.rfind(L'\\');
    // Cuts at the last backslash: C:\Games\Velora\game.exe gives C:\Games\Velora.
    if (nSlash != std::wstring::npos) strFolder.resize(nSlash);
    // Comes before the two ComPtr locals so that it is destroyed after them; releasing an
    // interface after CoUninitialize could call into an unloaded library.
    ComInit com;
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    // From here each step runs only if the ones before it succeeded, so hr ends up as the first
    // failure and nothing is saved from a half-filled link.
    HRESULT hr = com.result();
    if (SUCCEEDED(hr)) hr = NewShellLink(link, file);
    if (SUCCEEDED(hr)) hr = link->SetPath(pszTarget);
    if (SUCCEEDED(hr)) hr = link->SetWorkingDirectory(strFolder.c_str());
    if (SUCCEEDED(hr)) hr = link->SetShowCmd(SW_SHOWNORMAL);
    if (SUCCEEDED(hr)) hr = file->Save(pszPath, TRUE);
    JsonWriter json;
    json.BeginObject();
    json.Key("ok");
    json.Bool(SUCCEEDED(hr));
    json.Key("hr");
    // HRESULT is signed; the cast prints failures as positive numbers, for example 0x80004005 as
    // 2147500037.
    json.Unsigned(static_cast<unsigned long>(hr));
    json.EndObject();
    return Emit(json);
}

int CmdLnk(const wchar_t* pszPath) {
    JsonWriter json;
    json.BeginObject();
    json.Key("exists");
    // Reported apart from "loaded", so a file that exists but is not a readable link can be told
    // from a missing one.
    json.Bool(FileExists(pszPath));

    // Must stay above the ComPtr locals, as in CmdLnkWrite, to outlive them.
    ComInit com;
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    HRESULT hr = com.result();
    if (SUCCEEDED(hr)) hr = NewShellLink(link, file);
    if (SUCCEEDED(hr)) hr = file->Load(pszPath, STGM_READ);
    json.Key("loaded");
    json.Bool(SUCCEEDED(hr));
    // After a failed load the link object has no fields worth reporting, so the answer ends with
    // "hr".
    if (FAILED(hr)) {
        json.Key("hr");
        json.Unsigned(static_cast<unsigned long>(hr));
        json.EndObject();
        return Emit(json);
    }

    std::vector<wchar_t> vecBuf(kMaxWideText, L'\0');
    const int cch = static_cast<int>(vecBuf.size());
    WIN32_FIND_DATAW fd = {};
    // SLGP_RAWPATH returns the path as stored, with environment variables not expanded. The getter
    // runs while the arguments are evaluated and vecBuf is passed by reference, so WriteLinkString
    // sees the filled buffer.
    WriteLinkString(json, "target", link->GetPath(vecBuf.data(), cch, &fd, SLGP_RAWPATH), vecBuf);
    // Cleared before each getter, so one that succeeds without writing anything yields "" and not
    // the previous field's text.
    vecBuf.assign(vecBuf.size(), L'\0');
    WriteLinkString(json, "workdir", link->GetWorkingDirectory(vecBuf.data(), cch), vecBuf);
    vecBuf.assign(vecBuf.size(), L'\0');
    WriteLinkString(json, "args", link->GetArguments(vecBuf.data(), cch), vecBuf);
    vecBuf.assign(vecBuf.size(), L'\0');
    WriteLinkString(json, "description", link->GetDescription(vecBuf.data(), cch), vecBuf);
    vecBuf.assign(vecBuf.size(), L'\0');
    int nIconIndex = 0;
    // The result is kept because it decides two keys: "icon" and "icon_index" are either both
    // filled or both null.
    HRESULT hrIcon = link->GetIconLocation(vecBuf.data(), cch, &nIconIndex);
    WriteLinkString(json, "icon", hrIcon, vecBuf);
    json.Key("icon_index");
    if (SUCCEEDED(hrIcon)) {
        json.Number(nIconIndex);
    } else {
        json.Null();
    }

    json.Key("showcmd_file");
    DWORD dwShowCmd = 0;
    if (ReadShowCmdFromFile(pszPath, dwShowCmd)) {
        json.Unsigned(dwShowCmd);
    } else {
        json.Null();
    }
    json.Key("hotkey");
    WORD wHotkey = 0;
    if (SUCCEEDED(link->GetHotkey(&wHotkey))) {
        json.Unsigned(wHotkey);
    } else {
        json.Null();
    }
    json.EndObject();
    return Emit(json);
}

// ---- hold / mutex-hold --------------------------------------------------------

DWORD WINAPI DrainStdin(void*) {
    HANDLE hIn = GetStdHandle(STD_INPUT_HANDLE);
    char ab[256];
    for (;;) {
        DWORD dwRead = 0;
        // Closing the other end of a pipe makes ReadFile fail, while the end of a file gives
        // success with 0 bytes; both end the thread. Bytes that do arrive are thrown away, so
        // writing to stdin does not release a hold.
        if (!ReadFile(hIn, ab, sizeof(ab), &dwRead, nullptr) || dwRead == 0) return 0;
    }
}

// Keeps whatever the caller holds until the test closes our stdin (the normal
// release) or the time runs out (so a crashed test cannot leave it forever).
void WaitForReleaseOrTimeout(DWORD dwMs) {
    // The wait is on the thread's own handle, which becomes signalled when DrainStdin returns. A
    // separate thread is needed because a plain blocking read of stdin would have no timeout.
    UniqueHandle reader(CreateThread(nullptr, 64 * 1024, DrainStdin, nullptr, 0, nullptr));
    if (static_cast<bool>(reader)) {
        WaitForSingleObject(reader.get(), dwMs);
    } else {
        // Without a reader thread the end of stdin cannot be noticed, so the hold lasts the full
        // time.
        Sleep(dwMs);
    }
    // A reader still blocked in ReadFile ends with the process.
}

// Installs the hook, prints whether that worked, then pumps messages until release. It cannot use
// WaitForReleaseOrTimeout, which blocks without handling messages.
int CmdRefuseTopmostDialogs(const wchar_t* pszDll, DWORD dwMs) {
    // The "@12" in the export name is the 32-bit stdcall decoration for three 4-byte arguments, so
    // the lookup matches only a 32-bit dll that exports the decorated name.
    HMODULE hModule = LoadLibraryW(pszDll);
    const auto pfnHook = hModule != nullptr ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void (*)()>(
                                                  GetProcAddress(hModule, "RefuseTopmostDialogs@12")))
                                            : nullptr;
    // Thread id 0 hooks the threads of the whole desktop, not just this one. That needs hModule,
    // because the procedure has to be loaded into other processes.
    HHOOK hHook = pfnHook != nullptr ? SetWindowsHookExW(WH_CBT, pfnHook, hModule, 0) : nullptr;
    // Read before any JSON work can change it. If loading the dll or finding the export failed, it
    // is that step's error, since the hook call was skipped.
    DWORD dwError = hHook != nullptr ? ERROR_SUCCESS : GetLastError();
    JsonWriter json;
    json.BeginObject();
    json.Key("held");
    json.Bool(hHook != nullptr);
    json.Key("error");
    json.Unsigned(dwError);
    json.EndObject();
    // The answer is emitted before the wait; otherwise it would come only after the hook was gone
    // again.
    Emit(json);
    if (hHook == nullptr) return 0;
    // A hook that cannot be called inside a program is called through this thread: it keeps taking messages.
    UniqueHandle reader(CreateThread(nullptr, 64 * 1024, DrainStdin, nullptr, 0, nullptr));
    const DWORD dwStart = GetTickCount();
    HANDLE hReader = reader.get();
    // Unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
    // current 0x10 give 32 ms. Comparing against a precomputed end time would break there.
    while (GetTickCount() - dwStart < dwMs) {
        // Waits in slices of 100 ms so that the time limit is checked even when no message
        // arrives.
        const DWORD dwWait = static_cast<bool>(reader) ? MsgWaitForMultipleObjects(1, &hReader, FALSE, 100, QS_ALLINPUT)
                                                       : MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        // With no handles in the wait, WAIT_OBJECT_0 means that a message is waiting, not that
        // stdin has closed, hence the test for the reader.
        if (static_cast<bool>(reader) && dwWait == WAIT_OBJECT_0) break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    UnhookWindowsHookEx(hHook);
    return 0;
}

int CmdHold(const wchar_t* pszPath, DWORD dwMs, const wchar_t* pszHow) {
    DWORD dwAccess = GENERIC_READ | GENERIC_WRITE;
    DWORD dwShare = 0;
    if (tool_output::Is(pszHow, L"rw")) {
        dwShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
    } else if (tool_output::Is(pszHow, L"r")) {
        dwAccess = GENERIC_READ;
        dwShare = FILE_SHARE_READ;
    }
    UniqueFile file(CreateFileW(pszPath, dwAccess, dwShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD dwError = GetLastError();
    JsonWriter json;
    json.BeginObject();
    json.Key("held");
    json.Bool(static_cast<bool>(file));
    if (!static_cast<bool>(file)) {
        json.Key("error");
        json.Unsigned(dwError);
    }
    json.EndObject();
    Emit(json);
    if (static_cast<bool>(file)) WaitForReleaseOrTimeout(dwMs);
    return 0;
}

int CmdMutexHold(const wchar_t* pszName, DWORD dwMs) {
    // Not initially owned: the client creates its instance mutex this way, and
    // others test for it by name (ERROR_ALREADY_EXISTS or OpenMutex).
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, pszName));
    // CreateMutexW also succeeds when the name is already in use and then sets
    // ERROR_ALREADY_EXISTS, so the last error matters on success too and must be read at once.
    DWORD dwError = GetLastError();
    JsonWriter json;
    json.BeginObject();
    json.Key("held");
    json.Bool(static_cast<bool>(mutex));
    if (static_cast<bool>(mutex)) {
        json.Key("already");
        // True means this handle refers to a mutex that someone else created; it is held all the
        // same, and the name lives on until the last handle closes.
        json.Bool(dwError == ERROR_ALREADY_EXISTS);
    } else {
        json.Key("error");
        json.Unsigned(dwError);
    }
    json.EndObject();
    Emit(json);
    if (static_cast<bool>(mutex)) WaitForReleaseOrTimeout(dwMs);
    return 0;
}

// ---- worker-hold ------------------------------------------------------------------

// A thread started by the program itself begins inside the program's image; of those, the install worker is the
// one that owns no window (the pages' threads own theirs). Suspending it lets a test keep an installation busy
// for exactly as long as it needs, at a point of its choosing.
struct ProcessImage {
    // Stays 0 until a process is found; CmdWorkerHold prints "found" from it.
    DWORD pid = 0;
    ULONG_PTR base = 0;
    // One past the last byte of the image, so the range is base <= address < end.
    ULONG_PTR end = 0;
};

// Takes the first process whose file name matches, ignoring case; pszExe is a bare name without a
// path. image is filled only on success.
bool FindProcessImage(const wchar_t* pszExe, ProcessImage& image) {
    // A failed snapshot is INVALID_HANDLE_VALUE, as with CreateFileW, so it goes into the same
    // wrapper as files and not into UniqueHandle.
    UniqueFile snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!static_cast<bool>(snap)) return false;
    PROCESSENTRY32W entry = {};
    // The toolhelp functions refuse an entry whose dwSize is not set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snap.get(), &entry); more; more = Process32NextW(snap.get(), &entry)) {
        if (lstrcmpiW(entry.szExeFile, pszExe) != 0) continue;
        // The second flag adds the 32-bit modules when the caller is a 64-bit process.
        UniqueFile modules(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, entry.th32ProcessID));
        MODULEENTRY32W module = {};
        module.dwSize = sizeof module;
        if (!static_cast<bool>(modules) || !Module32FirstW(modules.get(), &module)) return false;
        image.pid = entry.th32ProcessID;
        // The first module listed for a process is its executable, so no search by module name is
        // needed.
        image.base = reinterpret_cast<ULONG_PTR>(module.modBaseAddr);
        image.end = image.base + module.modBaseSize;
        return true;
    }
    return false;
}

BOOL CALLBACK CountWindow(HWND, LPARAM lParam) {
    // lParam carries the address of the caller's int counter; returning TRUE keeps the enumeration
    // going.
    ++*reinterpret_cast<int*>(lParam);
    return TRUE;
}

// Returns the address given when the thread was created, or 0 if it cannot be read. Since 0 lies
// below any image base, the range test in CmdWorkerHold rejects such a thread without a special
// case.
ULONG_PTR ThreadStartAddress(HANDLE thread) {
    // ntdll exports it; the import library the program links does not, so it is looked up.
    static const auto query = reinterpret_cast<decltype(&::NtQueryInformationThread)>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll"), "NtQueryInformationThread")));
    constexpr THREADINFOCLASS kWin32StartAddress = static_cast<THREADINFOCLASS>(9);
    ULONG_PTR start = 0;
    // The call returns an NTSTATUS, where 0 is success; it does not report through GetLastError.
    if (query == nullptr || query(thread, kWin32StartAddress, &start, sizeof start, nullptr) != 0) return 0;
    return start;
}

// Collects the candidates first and suspends only afterwards, so no thread is stopped while the
// choice is still open.
int CmdWorkerHold(const wchar_t* pszExe, DWORD dwMs) {
    ProcessImage image;
    std::vector<DWORD> vecWorkers;
    if (FindProcessImage(pszExe, image)) {
        UniqueFile snap(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
        THREADENTRY32 entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL more = static_cast<bool>(snap) && Thread32First(snap.get(), &entry); more;
             more = Thread32Next(snap.get(), &entry)) {
            // A thread snapshot covers the whole system whatever process id is passed, so threads
            // of other processes are filtered out here.
            if (entry.th32OwnerProcessID != image.pid) continue;
            UniqueHandle thread(
                OpenThread(THREAD_QUERY_INFORMATION | THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
            if (!static_cast<bool>(thread)) continue;
            const ULONG_PTR start = ThreadStartAddress(thread.get());
            int nWindows = 0;
            // Calls CountWindow once for each top-level window of the thread; nWindows stays 0 if
            // it has none.
            EnumThreadWindows(entry.th32ThreadID, CountWindow, reinterpret_cast<LPARAM>(&nWindows));
            // With base 0x400000 and size 0x5000, a start at 0x401200 is inside and one at
            // 0x405000 is not. Threads started by system libraries begin in their own images and
            // drop out this way.
            if (start >= image.base && start < image.end && nWindows == 0) vecWorkers.push_back(entry.th32ThreadID);
        }
    }
    // Exactly one match is required. With none or several, nothing is suspended, and "candidates"
    // shows the test why "held" is false.
    const DWORD dwTid = vecWorkers.size() == 1 ? vecWorkers[0] : 0;
    // Opened again by id because the handles used during the search were closed at the end of each
    // loop pass.
    UniqueHandle worker(dwTid != 0 ? OpenThread(THREAD_SUSPEND_RESUME, FALSE, dwTid) : nullptr);
    // SuspendThread returns the previous suspend count, so 0 is a success and only -1 is a
    // failure.
    const bool held = static_cast<bool>(worker) && SuspendThread(worker.get()) != static_cast<DWORD>(-1);
    JsonWriter json;
    json.BeginObject();
    json.Key("held");
    json.Bool(held);
    json.Key("found");
    json.Bool(image.pid != 0);
    json.Key("candidates");
    json.Unsigned(static_cast<DWORD>(vecWorkers.size()));
    if (held) {
        json.Key("tid");
        json.Unsigned(dwTid);
    }
    json.EndObject();
    Emit(json);
    if (held) {
        WaitForReleaseOrTimeout(dwMs);
        // Takes back the one suspension made above. Windows does not undo a suspension when the
        // process that made it ends, so this call has to be reached for the worker to go on.
        ResumeThread(worker.get());
    }
    return 0;
}

// ---- acl / attr -------------------------------------------------------------------

int CmdAcl(const wchar_t* pszPath) {
    const SECURITY_INFORMATION si = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    UniqueLocalOf<PSECURITY_DESCRIPTOR> sd;
    DWORD dwError = GetNamedSecurityInfoW(pszPath, SE_FILE_OBJECT, si, nullptr, nullptr, nullptr, nullptr, sd.put());
    UniqueLocalOf<LPWSTR> sddl;
    if (dwError == ERROR_SUCCESS &&
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(sd.get(), SDDL_REVISION_1, si, sddl.put(), nullptr)) {
        dwError = GetLastError();
    }
    JsonWriter json;
    json.BeginObject();
    json.Key("sddl");
    if (dwError == ERROR_SUCCESS && sddl.get() != nullptr) {
        json.String(std::wstring(sddl.get()));
    } else {
        json.Null();
        json.Key("code");
        json.Unsigned(dwError);
    }
    json.EndObject();
    return Emit(json);
}

int CmdAttr(const wchar_t* pszPath) {
    DWORD dwAttr = GetFileAttributesW(pszPath);
    bool bExists = dwAttr != INVALID_FILE_ATTRIBUTES;
    JsonWriter json;
    json.BeginObject();
    json.Key("exists");
    json.Bool(bExists);
    json.Key("attributes");
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the bExists checks a missing path would
    // be reported as a directory and a reparse point.
    json.Unsigned(bExists ? dwAttr : 0);
    json.Key("reparse");
    json.Bool(bExists && (dwAttr & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
    json.Key("dir");
    json.Bool(bExists && (dwAttr & FILE_ATTRIBUTE_DIRECTORY) != 0);
    json.EndObject();
    return Emit(json);
}

// ---- folders --------------------------------------------------------------------

void WriteCsidl(JsonWriter& json, const char* pszKey, int nCsidl) {
    wchar_t szPath[MAX_PATH + 1] = {};
    json.Key(pszKey);
    if (SUCCEEDED(SHGetFolderPathW(nullptr, nCsidl, nullptr, SHGFP_TYPE_CURRENT, szPath))) {
        szPath[MAX_PATH] = L'\0';
        json.String(std::wstring(szPath));
    } else {
        json.Null();
    }
}

int CmdFolders() {
    JsonWriter json;
    json.BeginObject();
    WriteCsidl(json, "appdata", CSIDL_APPDATA);
    WriteCsidl(json, "common_desktop", CSIDL_COMMON_DESKTOPDIRECTORY);
    WriteCsidl(json, "common_programs", CSIDL_COMMON_PROGRAMS);
    WriteCsidl(json, "desktop", CSIDL_DESKTOPDIRECTORY);

    wchar_t szTemp[MAX_PATH + 2] = {};
    DWORD dwLen = GetTempPathW(MAX_PATH + 1, szTemp);
    json.Key("temp");
    // A result of 0 is a failure, and one larger than the size passed is the space needed, with no
    // path delivered; both give null. The string is written by length, without relying on the NUL.
    if (dwLen > 0 && dwLen <= MAX_PATH + 1) {
        json.String(szTemp, dwLen);
    } else {
        json.Null();
    }

    std::vector<wchar_t> vecEnv(kMaxWideText, L'\0');
    dwLen = GetEnvironmentVariableW(L"ProgramFiles", vecEnv.data(), kMaxWideText);
    json.Key("programfiles");
    // On success the length leaves out the NUL and so is below the buffer size; a larger result
    // means the value did not fit. An unset variable and an empty one both return 0 and give null.
    if (dwLen > 0 && dwLen < kMaxWideText) {
        json.String(vecEnv.data(), dwLen);
    } else {
        json.Null();
    }

    wchar_t szWindows[MAX_PATH + 1] = {};
    dwLen = GetWindowsDirectoryW(szWindows, MAX_PATH + 1);
    json.Key("windows");
    if (dwLen > 0 && dwLen <= MAX_PATH) {
        json.String(szWindows, dwLen);
    } else {
        json.Null();
    }
    json.EndObject();
    return Emit(json);
}

// ---- pending-renames ----------------------------------------------------------

// Entries come in pairs (source, destination; an empty destination means
// delete), and the list ends with one extra NUL. Splitting at every NUL keeps
// the empty destinations; the list's own closing empty string is dropped.
std::vector<std::wstring> SplitPendingRenames(const std::vector<wchar_t>& vecUnits) {
    std::vector<std::wstring> vecEntries;
    size_t nStart = 0;
    // Units a NUL NUL NUL (delete a) split into "a", "", "" and the closing one is dropped,
    // leaving the pair "a", "". Units a NUL b NUL NUL split into "a", "b", "" and leave "a", "b".
    for (size_t i = 0; i < vecUnits.size(); ++i) {
        if (vecUnits[i] == L'\0') {
            vecEntries.emplace_back(vecUnits.data() + nStart, i - nStart);
            nStart = i + 1;
        }
    }
    // Data that does not end in a NUL still has its last piece reported.
    if (nStart < vecUnits.size()) vecEntries.emplace_back(vecUnits.data() + nStart, vecUnits.size() - nStart);
    // The odd count is what marks the closing string. If the closing NUL is absent, a NUL NUL
    // gives "a", "" with an even count, and the empty destination is kept.
    if (vecEntries.size() % 2 == 1 && vecEntries.back().empty()) vecEntries.pop_back();
    return vecEntries;
}

int CmdPendingRenames() {
    UniqueKey key;
    LONG lr = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                            KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put());
    std::vector<BYTE> vecData;
    DWORD dwType = 0;
    if (lr == ERROR_SUCCESS) {
        DWORD cbData = 0;
        // A null data pointer asks only for the size, which is the starting point for the loop
        // below.
        lr = RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, &dwType, nullptr, &cbData);
        // The value may grow between two calls. ERROR_MORE_DATA then leaves the new size in cbData
        // and the next pass allocates that much; after four passes the error is reported.
        for (int nAttempt = 0; nAttempt < 4 && (lr == ERROR_SUCCESS || lr == ERROR_MORE_DATA); ++nAttempt) {
            if (cbData > kMaxValueBytes) {
                // Not an error of the registry call but chosen here, so that an oversized value
                // appears as a "code" in the output.
                lr = ERROR_FILE_TOO_LARGE;
                break;
            }
            // At least one byte: with a null pointer the next call would be another size query and
            // not a read.
            vecData.resize(cbData == 0 ? 1 : cbData);
            cbData = static_cast<DWORD>(vecData.size());
            lr = RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, &dwType, vecData.data(), &cbData);
            if (lr == ERROR_SUCCESS) {
                // Cuts the buffer to the bytes really read, so padding or a value that shrank in
                // the meantime does not add false entries.
                vecData.resize(cbData);
                break;
            }
        }
    }
    JsonWriter json;
    json.BeginObject();
    json.Key("exists");
    json.Bool(lr == ERROR_SUCCESS);
    if (lr == ERROR_SUCCESS) {
        json.Key("type");
        json.Unsigned(dwType);
    } else if (lr != ERROR_FILE_NOT_FOUND) {
        // As in CmdReg, a missing value is a normal answer, and just the other failures carry a
        // code.
        json.Key("code");
        json.Number(lr);
    }
    json.Key("entries");
    json.BeginArray();
    if (lr == ERROR_SUCCESS) {
        // Whole UTF-16 units only; an odd last byte is left out.
        std::vector<wchar_t> vecUnits(vecData.size() / 2);
        if (!vecUnits.empty()) CopyMemory(vecUnits.data(), vecData.data(), vecUnits.size() * 2);
        for (const std::wstring& str : SplitPendingRenames(vecUnits)) json.String(str);
    }
    json.EndArray();
    json.EndObject();
    return Emit(json);
}

// ---- version resource ------------------------------------------------------------

int CmdVersion(const wchar_t* pszPath, int nNames, wchar_t** names) {
    JsonWriter json;
    json.BeginObject();
    DWORD dwIgnored = 0;
    const DWORD cbInfo = GetFileVersionInfoSizeW(pszPath, &dwIgnored);
    json.Key("exists");
    json.Bool(cbInfo != 0);
    if (cbInfo == 0) {
        json.Key("error");
        json.Number(static_cast<long long>(GetLastError()));
        json.EndObject();
        return Emit(json);
    }
    std::vector<BYTE> vecInfo(cbInfo);
    const bool bRead = GetFileVersionInfoW(pszPath, 0, cbInfo, vecInfo.data()) != FALSE;
    json.Key("read");
    json.Bool(bRead);
    if (bRead) {
        void* pFixed = nullptr;
        UINT cbFixed = 0;
        if (VerQueryValueW(vecInfo.data(), L"\\", &pFixed, &cbFixed) && cbFixed >= sizeof(VS_FIXEDFILEINFO)) {
            const VS_FIXEDFILEINFO* fixed = static_cast<const VS_FIXEDFILEINFO*>(pFixed);
            const DWORD parts[] = {fixed->dwFileVersionMS, fixed->dwFileVersionLS, fixed->dwProductVersionMS,
                                   fixed->dwProductVersionLS};
            json.Key("file_version");
            json.BeginArray();
            for (int i = 0; i < 2; ++i) {
                json.Unsigned(HIWORD(parts[i]));
                json.Unsigned(LOWORD(parts[i]));
            }
            json.EndArray();
            json.Key("product_version");
            json.BeginArray();
            for (int i = 2; i < 4; ++i) {
                json.Unsigned(HIWORD(parts[i]));
                json.Unsigned(LOWORD(parts[i]));
            }
            json.EndArray();
        }
        void* pTranslations = nullptr;
        UINT cbTranslations = 0;
        json.Key("translations");
        json.BeginArray();
        const WORD* pairs = nullptr;
        UINT nPairs = 0;
        if (VerQueryValueW(vecInfo.data(), L"\\VarFileInfo\\Translation", &pTranslations, &cbTranslations)) {
            pairs = static_cast<const WORD*>(pTranslations);
            nPairs = cbTranslations / 4;
            for (UINT i = 0; i < nPairs; ++i) {
                json.BeginArray();
                json.Unsigned(pairs[2 * i]);
                json.Unsigned(pairs[2 * i + 1]);
                json.EndArray();
            }
        }
        json.EndArray();
        // Each string where the translation says it is, as Explorer's Details tab looks for it.
        json.Key("strings");
        json.BeginObject();
        for (int i = 0; i < nNames && nPairs > 0; ++i) {
            wchar_t szQuery[128];
            if (swprintf(szQuery, 128, L"\\StringFileInfo\\%04x%04x\\%ls", pairs[0], pairs[1], names[i]) < 0) continue;
            void* pText = nullptr;
            UINT cchText = 0;
            json.Key(names[i]);
            if (VerQueryValueW(vecInfo.data(), szQuery, &pText, &cchText) && pText != nullptr) {
                json.String(static_cast<const wchar_t*>(pText));
            } else {
                json.Null();
            }
        }
        json.EndObject();
    }
    json.EndObject();
    return Emit(json);
}

// ---- dispatch -----------------------------------------------------------------

using tool_output::Is;

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return UsageError("usage: velora_probe <command> [arguments]");
    const wchar_t* pszCmd = argv[1];
    const int nArgs = argc - 2;
    if (Is(pszCmd, L"reg")) {
        if (nArgs != 1) return UsageError("usage: reg <subkey>");
        return CmdReg(argv[2], KEY_WOW64_32KEY);
    }
    if (Is(pszCmd, L"reg64")) {
        if (nArgs != 1) return UsageError("usage: reg64 <subkey>");
        return CmdReg(argv[2], KEY_WOW64_64KEY);
    }
    if (Is(pszCmd, L"reg-set")) {
        if (nArgs != 4) return UsageError("usage: reg-set <subkey> <name> <type> <hexdata>");
        return CmdRegSet(argv[2], argv[3], argv[4], argv[5]);
    }
    if (Is(pszCmd, L"reg-mkkey")) {
        if (nArgs != 1) return UsageError("usage: reg-mkkey <subkey>");
        return CmdRegMkkey(argv[2]);
    }
    if (Is(pszCmd, L"reg-del")) {
        if (nArgs != 1) return UsageError("usage: reg-del <subkey>");
        return CmdRegDel(argv[2]);
    }
    if (Is(pszCmd, L"lnk")) {
        if (nArgs != 1) return UsageError("usage: lnk <file.lnk>");
        return CmdLnk(argv[2]);
    }
    if (Is(pszCmd, L"lnk-write")) {
        if (nArgs != 2) return UsageError("usage: lnk-write <file.lnk> <target>");
        return CmdLnkWrite(argv[2], argv[3]);
    }
    if (Is(pszCmd, L"refuse-topmost-dialogs")) {
        DWORD dwMs = kDefaultHoldMs;
        if (nArgs < 1 || nArgs > 2 || (nArgs == 2 && !ParseDword(argv[3], dwMs))) {
            return UsageError("usage: refuse-topmost-dialogs <dll> [ms]");
        }
        return CmdRefuseTopmostDialogs(argv[2], dwMs);
    }
    if (Is(pszCmd, L"worker-hold")) {
        DWORD dwMs = kDefaultHoldMs;
        if (nArgs < 1 || nArgs > 2 || (nArgs == 2 && !ParseDword(argv[3], dwMs))) {
            return UsageError("usage: worker-hold <exe name> [ms]");
        }
        return CmdWorkerHold(argv[2], dwMs);
    }
    if (Is(pszCmd, L"hold") && nArgs == 3) {
        DWORD dwMs = 0;
        if (!ParseWaitMs(argc, argv, 3, dwMs) ||
            !(Is(argv[4], L"exclusive") || Is(argv[4], L"rw") || Is(argv[4], L"r"))) {
            return UsageError("usage: hold <path> [ms] [exclusive|rw|r]");
        }
        return CmdHold(argv[2], dwMs, argv[4]);
    }
    if (Is(pszCmd, L"hold") || Is(pszCmd, L"mutex-hold")) {
        DWORD dwMs = 0;
        if (nArgs < 1 || nArgs > 2 || !ParseWaitMs(argc, argv, 3, dwMs)) {
            return UsageError("usage: hold <path> [ms] [exclusive|rw|r] | mutex-hold <name> [ms]");
        }
        return Is(pszCmd, L"hold") ? CmdHold(argv[2], dwMs, L"exclusive") : CmdMutexHold(argv[2], dwMs);
    }
    if (Is(pszCmd, L"acl")) {
        if (nArgs != 1) return UsageError("usage: acl <path>");
        return CmdAcl(argv[2]);
    }
    if (Is(pszCmd, L"attr")) {
        if (nArgs != 1) return UsageError("usage: attr <path>");
        return CmdAttr(argv[2]);
    }
    if (Is(pszCmd, L"folders")) {
        if (nArgs != 0) return UsageError("usage: folders");
        return CmdFolders();
    }
    if (Is(pszCmd, L"pending-renames")) {
        if (nArgs != 0) return UsageError("usage: pending-renames");
        return CmdPendingRenames();
    }
    if (Is(pszCmd, L"version")) {
        if (nArgs < 1) return UsageError("usage: version <file> <name>...");
        return CmdVersion(argv[2], nArgs - 1, argv + 3);
    }
    return UsageError("unknown command");
}
