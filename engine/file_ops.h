// File and process operations shared by the install worker and its neighbours.
#pragma once

#include <windows.h>

// Writes resource (id, type) of this program to path in one write. A missing resource gives an empty file.
// False when the file cannot be created (the old file, if any, stays) or the write fails.
bool ExtractResourceToFile(WORD id, const wchar_t* type, const wchar_t* path);

// Creates every folder on path up to its last separator ('/' positions first, then '\' positions).
bool CreateFolderPath(const wchar_t* path);

// Removes a folder with everything below it. A file that cannot be deleted stays, and so does every folder
// above it. Links (any reparse point) are never followed or removed, the given folder itself included.
void DeleteFolderTree(const wchar_t* path);

// Starts a command line in a new console, shown normally, waits up to 3000 ms, closes the process handle.
void RunAndWait(wchar_t* commandLine);

// The same, and a process still running when the wait ends is ended: the uninstaller removes the program's file
// next, which a running process would keep on the disk.
void RunAndWaitThenEnd(wchar_t* commandLine);

// The same for a narrow (code page 936) command line of at most 1199 bytes, waiting up to 1000 ms.
void RunAndWaitNarrow(const char* commandLine);

// Creates a new folder under the temporary folder, named namePrefix followed by 8 hex digits, that only
// Administrators and SYSTEM may change; everyone else may read and run what is in it. The temporary folder of an
// elevated program is writable by the same user's unelevated programs, which could otherwise swap a program between
// its writing and its start. A name that already exists is never reused. False when no folder was made.
bool CreatePrivateTempFolder(const char* namePrefix, char (&folder)[MAX_PATH]);
