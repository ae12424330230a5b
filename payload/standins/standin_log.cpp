#include "standin_log.h"

#include "kit/handles.h"

namespace standin {
namespace {

// GetModuleFileNameW and environment values are limited to 32767 characters;
// nothing longer can exist, so larger buffers are never tried.
constexpr DWORD kMaxWideText = 32768;

// Several stand-ins start at nearly the same moment (the setup program runs
// one command after another, the client may start alongside), so the log may
// briefly be open elsewhere without sharing. A second of retries covers that
// without ever hanging.
constexpr int kOpenAttempts = 50;
constexpr DWORD kOpenRetryMs = 20;

std::string ToUtf8(const std::wstring& str) {
    if (str.empty()) return std::string();
    int nBytes =
        WideCharToMultiByte(CP_UTF8, 0, str.data(), static_cast<int>(str.size()), nullptr, 0, nullptr, nullptr);
    if (nBytes <= 0) return std::string();
    std::string out(static_cast<size_t>(nBytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, str.data(), static_cast<int>(str.size()), &out[0], nBytes, nullptr, nullptr);
    return out;
}

bool IsBlank(wchar_t ch) { return ch == L' ' || ch == L'\t'; }

std::wstring Trim(const std::wstring& str) {
    size_t nBegin = 0;
    size_t nEnd = str.size();
    while (nBegin < nEnd && IsBlank(str[nBegin])) ++nBegin;
    while (nEnd > nBegin && IsBlank(str[nEnd - 1])) --nEnd;
    return str.substr(nBegin, nEnd - nBegin);
}

bool StartsWithNoCase(const std::wstring& strText, const std::wstring& strPrefix) {
    if (strPrefix.size() > strText.size()) return false;
    return CompareStringOrdinal(strText.data(), static_cast<int>(strPrefix.size()), strPrefix.data(),
                                static_cast<int>(strPrefix.size()), TRUE) == CSTR_EQUAL;
}

HANDLE OpenLogForAppend(const std::wstring& strPath) {
    for (int nAttempt = 0; nAttempt < kOpenAttempts; ++nAttempt) {
        // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at
        // the current end of file, so concurrent writers never overwrite each
        // other's lines.
        HANDLE h =
            CreateFileW(strPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        DWORD dwError = GetLastError();
        if (dwError != ERROR_SHARING_VIOLATION && dwError != ERROR_LOCK_VIOLATION) break;
        Sleep(kOpenRetryMs);
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

std::wstring OwnFileName() {
    std::wstring strPath;
    for (DWORD dwSize = MAX_PATH; dwSize <= kMaxWideText; dwSize *= 2) {
        strPath.assign(dwSize, L'\0');
        DWORD dwLen = GetModuleFileNameW(nullptr, &strPath[0], dwSize);
        if (dwLen == 0) return std::wstring();
        if (dwLen < dwSize) {
            strPath.resize(dwLen);
            size_t nSlash = strPath.find_last_of(L"\\/");
            return nSlash == std::wstring::npos ? strPath : strPath.substr(nSlash + 1);
        }
    }
    return std::wstring();
}

std::wstring CurrentDirectory() {
    // The directory can change between the size query and the read (another
    // thread), so the read is checked against the buffer it was given.
    for (int nAttempt = 0; nAttempt < 3; ++nAttempt) {
        DWORD dwNeeded = GetCurrentDirectoryW(0, nullptr);
        if (dwNeeded == 0 || dwNeeded > kMaxWideText) return std::wstring();
        std::wstring str(dwNeeded, L'\0');
        DWORD dwLen = GetCurrentDirectoryW(dwNeeded, &str[0]);
        if (dwLen == 0) return std::wstring();
        if (dwLen < dwNeeded) {
            str.resize(dwLen);
            return str;
        }
    }
    return std::wstring();
}

bool ReadEnvironment(const wchar_t* pszName, std::wstring& strValue) {
    strValue.clear();
    SetLastError(ERROR_SUCCESS);
    DWORD dwNeeded = GetEnvironmentVariableW(pszName, nullptr, 0);
    if (dwNeeded == 0) {
        // An empty variable also reports 0; only a missing one sets the error.
        return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    }
    if (dwNeeded > kMaxWideText) return false;
    std::wstring str(dwNeeded, L'\0');
    DWORD dwLen = GetEnvironmentVariableW(pszName, &str[0], dwNeeded);
    if (dwLen == 0 || dwLen >= dwNeeded) return false;
    str.resize(dwLen);
    strValue = str;
    return true;
}

bool AppendLogLine(const std::wstring& strLine) {
    std::wstring strPath;
    if (!ReadEnvironment(L"VELORA_STANDIN_LOG", strPath) || strPath.empty()) return false;

    std::string strBytes = ToUtf8(strLine);
    strBytes.push_back('\n');
    if (strBytes.size() > MAXDWORD) return false;

    UniqueFile file(OpenLogForAppend(strPath));
    if (!file) return false;
    DWORD dwWritten = 0;
    BOOL bOk = WriteFile(file.get(), strBytes.data(), static_cast<DWORD>(strBytes.size()), &dwWritten, nullptr);
    FlushFileBuffers(file.get());
    return bOk && dwWritten == strBytes.size();
}

bool LogStart() {
    std::wstring strLine = OwnFileName();
    strLine += L'\t';
    const wchar_t* pszCommandLine = GetCommandLineW();
    if (pszCommandLine != nullptr) strLine += pszCommandLine;
    strLine += L'\t';
    strLine += CurrentDirectory();
    return AppendLogLine(strLine);
}

bool ParseDecimalMs(const std::wstring& strText, DWORD& dwMs) {
    std::wstring str = Trim(strText);
    if (str.empty()) return false;
    // INFINITE is 0xFFFFFFFF; a stand-in must always end, so the largest wait
    // is one below it.
    const unsigned long long ullMax = INFINITE - 1ULL;
    unsigned long long ullValue = 0;
    for (wchar_t ch : str) {
        if (ch < L'0' || ch > L'9') return false;
        ullValue = ullValue * 10 + static_cast<unsigned>(ch - L'0');
        if (ullValue > ullMax) ullValue = ullMax + 1;  // stays bounded while reading long digit runs
    }
    dwMs = static_cast<DWORD>(ullValue > ullMax ? ullMax : ullValue);
    return true;
}

bool MatchesPrefixList(const std::wstring& strFileName, const std::wstring& strList) {
    size_t nStart = 0;
    while (nStart <= strList.size()) {
        size_t nComma = strList.find(L',', nStart);
        if (nComma == std::wstring::npos) nComma = strList.size();
        std::wstring strPrefix = Trim(strList.substr(nStart, nComma - nStart));
        if (!strPrefix.empty() && StartsWithNoCase(strFileName, strPrefix)) return true;
        nStart = nComma + 1;
    }
    return false;
}

DWORD SleepBeforeExitMs(const std::wstring& strFileName) {
    std::wstring strMs;
    DWORD dwMs = 0;
    if (!ReadEnvironment(L"VELORA_STANDIN_SLEEP_MS", strMs) || !ParseDecimalMs(strMs, dwMs)) return 0;
    std::wstring strFor;
    // An empty filter list is treated like no filter: every stand-in sleeps.
    if (ReadEnvironment(L"VELORA_STANDIN_SLEEP_FOR", strFor) && !Trim(strFor).empty() &&
        !MatchesPrefixList(strFileName, strFor)) {
        return 0;
    }
    return dwMs;
}

}  // namespace standin
