// File and process operations shared by the install worker and its neighbours.
#pragma once

#include <windows.h>

// How writing one file ended: done, or the step that failed with its system error.
enum class WriteStage {
  Done,
  Open,     // no new file could be made next to the destination, or the data could not be read
  Write,    // the new file could not take every byte (a full drive)
  Replace,  // the new file could not take the destination's place (the earlier file is in use)
  Link,     // a link is at the destination and was to be refused: nothing was written
};

// What a write does with a link at its destination: replace the link itself with the file, or refuse it.
enum class LinkAtPath { Replace, Refuse };
struct WriteOutcome {
  WriteStage stage;
  DWORD error;  // 0 when done
};

// Writes size bytes to path. Over an earlier file (or a link) it writes a new file in the same folder, which takes
// path's place only once it holds every byte: a write that fails leaves the earlier file whole, and a link at path is
// replaced, never written through. Where nothing is at path yet, the file is made there directly. A file this call
// made is removed again when anything fails. With LinkAtPath::Refuse, a link at path is left alone and the outcome
// is Link; whether it is one is only asked when something is there.
WriteOutcome WriteFileReplacing(const wchar_t* path, const void* bytes, DWORD size,
                                LinkAtPath atLink = LinkAtPath::Replace);

// Writes size bytes to a new file at path, where nothing may stand: anything there (a link included, which is never
// opened) makes it fail at Open with the system's error. A write that fails removes the file it made.
WriteOutcome WriteNewFile(const wchar_t* path, const void* bytes, DWORD size);

// Writes resource (id, type) of this program to path in one write, as WriteFileReplacing does. A missing resource
// gives an empty file.
WriteOutcome ExtractResource(WORD id, const wchar_t* type, const wchar_t* path,
                             LinkAtPath atLink = LinkAtPath::Replace);
// The same, true when done.
bool ExtractResourceToFile(WORD id, const wchar_t* type, const wchar_t* path);

// The bytes of resource (id, type) of this program; 0 when it is missing.
DWORD ResourceSize(WORD id, const wchar_t* type);

// True when path exists and is a reparse point (a junction, a symbolic link, a mount point).
bool IsLink(const wchar_t* path);

// Removes the link at path itself, never what it points to. True when the link is gone. It is deleted only through
// a handle that the system reports as the reparse point itself; where the system opens the target instead (Wine
// does, for the links it shows), nothing is deleted and the result is false.
bool RemoveLinkItself(const wchar_t* path);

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

// The same for a narrow (code page 936) command line of at most 1199 bytes, waiting up to 1000 ms. started, when
// given, is set once the program has been started (or could not be), before the wait.
void RunAndWaitNarrow(const char* commandLine, HANDLE started = nullptr);

// The private folders' DACL, "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)": protected from the
// parent's, full access for Administrators and SYSTEM, read and execute for Users, each inherited by everything
// below. Built from the well-known SIDs rather than parsed from that text: Wine's parser asks the loader for ntdll
// three times and waits each time while another thread loads a library, as the wizard's image decoder does just
// when the start report makes its folder.
class PrivateFolderSecurity {
 public:
  PrivateFolderSecurity();
  PrivateFolderSecurity(const PrivateFolderSecurity&) = delete;
  PrivateFolderSecurity& operator=(const PrivateFolderSecurity&) = delete;

  // Null when the descriptor could not be made: no folder is then made without it.
  SECURITY_ATTRIBUTES* Attributes() { return m_bReady ? &m_attributes : nullptr; }

 private:
  static constexpr int kAces = 3;
  alignas(DWORD) BYTE m_sids[kAces][SECURITY_MAX_SID_SIZE] = {};
  alignas(DWORD) BYTE m_acl[256] = {};  // three ACEs of at most 80 bytes with their header
  SECURITY_DESCRIPTOR m_descriptor = {};
  SECURITY_ATTRIBUTES m_attributes = {};
  bool m_bReady = false;
};

// Creates a new folder under the temporary folder, named namePrefix followed by 8 hex digits, that only
// Administrators and SYSTEM may change; everyone else may read and run what is in it. The temporary folder of an
// elevated program is writable by the same user's unelevated programs, which could otherwise swap a program between
// its writing and its start. A name that already exists is never reused. False when no folder was made.
bool CreatePrivateTempFolder(const char* namePrefix, char (&folder)[MAX_PATH]);

// Creates the folder path (its parent must exist) with the same protected DACL. False when it was not made; then
// GetLastError() says why (ERROR_ALREADY_EXISTS when something stands there).
bool CreateProtectedFolder(const wchar_t* path);
