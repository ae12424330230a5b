// Output and argument helpers shared by the probe and the inspector: one JSON line per answer on stdout.
#pragma once

#include <windows.h>

#include <cwchar>
#include <string>

#include "json_text.h"

namespace tool_output {

// One line, written in chunks and flushed: a test that reads a "held" answer must see it while the tool still keeps
// what it holds.
inline void WriteStdout(const std::string& str) {
    HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
    if (hOut == nullptr || hOut == INVALID_HANDLE_VALUE) return;
    std::string strLine = str + "\n";
    const char* p = strLine.data();
    size_t nLeft = strLine.size();
    while (nLeft > 0) {
        DWORD dwChunk = nLeft > 65536 ? 65536 : static_cast<DWORD>(nLeft);
        DWORD dwWritten = 0;
        if (!WriteFile(hOut, p, dwChunk, &dwWritten, nullptr) || dwWritten == 0) return;
        p += dwWritten;
        nLeft -= dwWritten;
    }
    FlushFileBuffers(hOut);
}

inline int Emit(const json_text::JsonWriter& json) {
    WriteStdout(json.Text());
    return 0;
}

// {"error": message} and exit code 2.
inline int UsageError(const char* pszMessage) {
    json_text::JsonWriter json;
    json.BeginObject();
    json.Key("error");
    json.Ascii(pszMessage);
    json.EndObject();
    WriteStdout(json.Text());
    return 2;
}

inline bool Is(const wchar_t* pszArg, const wchar_t* pszText) { return wcscmp(pszArg, pszText) == 0; }

}  // namespace tool_output
