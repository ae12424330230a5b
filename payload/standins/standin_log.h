// Shared behaviour of the stand-in programs: the observation log and the
// optional sleep before exit. Tests read the log to see which payload program
// was started, with which command line and in which folder.
#pragma once

#include <windows.h>

#include <string>

namespace standin {

// This executable's file name without its folder, as GetModuleFileNameW
// reports it (so a renamed copy such as "VerA1B2.tmp" reports that name).
std::wstring OwnFileName();

// The current directory, empty when it cannot be read.
std::wstring CurrentDirectory();

// Value of an environment variable; false when it is not defined.
bool ReadEnvironment(const wchar_t* pszName, std::wstring& strValue);

// Appends strLine (UTF-16, without line end) plus "\n" to the file named by
// VELORA_STANDIN_LOG, as one UTF-8 write. Does nothing without the variable.
// Returns true when the line was written.
bool AppendLogLine(const std::wstring& strLine);

// Writes the start line: file name, TAB, command line, TAB, current directory.
bool LogStart();

// Milliseconds this program should sleep before exiting, following
// VELORA_STANDIN_SLEEP_MS and VELORA_STANDIN_SLEEP_FOR; 0 for no sleep.
DWORD SleepBeforeExitMs(const std::wstring& strFileName);

// Pure helpers, exposed so that their edge cases are easy to reason about.
// ParseDecimalMs accepts only decimal digits (surrounding blanks allowed) and
// clamps values above the largest finite wait.
bool ParseDecimalMs(const std::wstring& strText, DWORD& dwMs);
// True when strFileName starts, ignoring case, with one of the
// comma-separated prefixes in strList (blanks around entries are ignored).
bool MatchesPrefixList(const std::wstring& strFileName, const std::wstring& strList);

}  // namespace standin
