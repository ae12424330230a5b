#include "engine/file_ops.h"

#include <shlwapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "kit/handles.h"

namespace {

constexpr DWORD kCommandWaitMs = 3000;
constexpr DWORD kReportWaitMs = 1000;
constexpr DWORD kEndWaitMs = 1000;
constexpr std::size_t kTreePathChars = 520;
constexpr std::size_t kNarrowCommandBytes = 1200;

constexpr int kFolderAttempts = 16;
// The new files of WriteFileReplacing: velXXXX.tmp, a name no payload file has, in a folder of at most the length
// GetTempFileNameW takes (MAX_PATH - 14).
constexpr wchar_t kNewFilePrefix[] = L"vel";
constexpr wchar_t kNewFilePattern[] = L"vel%04X.tmp";
constexpr std::size_t kNewFileFolderChars = MAX_PATH - 14;
constexpr int kNewFileAttempts = 16;

bool IsLinkAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsDotEntry(const wchar_t* name) { return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0; }

// out = a + b; false when it does not fit.
bool Concat(wchar_t* out, std::size_t cap, const wchar_t* a, const wchar_t* b) {
  const std::size_t na = std::wcslen(a);
  const std::size_t nb = std::wcslen(b);
  if (na + nb + 1 > cap) return false;
  std::wmemcpy(out, a, na);
  std::wmemcpy(out + na, b, nb + 1);
  return true;
}

bool CreateFoldersAt(const wchar_t* path, wchar_t separator) {
  wchar_t prefix[kTreePathChars];
  const std::size_t length = std::wcslen(path);
  if (length >= kTreePathChars) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (path[i] != separator || i == 0) continue;
    std::wmemcpy(prefix, path, i);
    prefix[i] = L'\0';
    if (!PathIsDirectoryW(prefix) && !CreateDirectoryW(prefix, nullptr)) return false;
  }
  return true;
}

void StartAndWait(BOOL started, PROCESS_INFORMATION& pi, DWORD waitMs, bool endWhenLate = false) {
  if (!started) return;
  UniqueHandle process(pi.hProcess);
  UniqueHandle thread(pi.hThread);
  if (WaitForSingleObject(process.get(), waitMs) != WAIT_TIMEOUT || !endWhenLate) return;
  // Ending is asynchronous; the program file is free only once the process is gone, which takes moments.
  if (TerminateProcess(process.get(), 1)) WaitForSingleObject(process.get(), kEndWaitMs);
}

STARTUPINFOW ShownNormally() {
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  return si;
}

// True when the folder that would hold the last part of `path` already exists: then every folder on the way
// does too, and the payload loop spends one look per file instead of one per folder level.
bool ParentFolderExists(const wchar_t* path) {
  const wchar_t* slash = std::wcsrchr(path, L'/');
  const wchar_t* backslash = std::wcsrchr(path, L'\\');
  const wchar_t* last = slash > backslash ? slash : backslash;
  if (last == nullptr || last == path) return false;
  const std::size_t length = static_cast<std::size_t>(last - path);
  wchar_t parent[kTreePathChars];
  if (length >= kTreePathChars) return false;
  std::wmemcpy(parent, path, length);
  parent[length] = L'\0';
  return PathIsDirectoryW(parent) != FALSE;
}

// Creates a new, empty file velXXXX.tmp in folder (which ends with a separator) and opens it for writing. In one
// step where it can: GetTempFileNameW creates and closes the file, which then has to be opened again. CREATE_NEW never
// opens an existing file or follows a link at the name; a name taken is skipped. Where the file cannot be made
// (a folder that is missing or is a file, a full or read-only drive), GetTempFileNameW is asked after all, so that
// the failure and its error code are the ones it has always reported.
UniqueFile CreateNewFileIn(const wchar_t* folder, wchar_t (&fresh)[MAX_PATH]) {
  const std::size_t folderLength = std::wcslen(folder);
  if (folderLength <= kNewFileFolderChars) {
    // Shared by the threads that write files (the install worker, the start report).
    static LONG next = static_cast<LONG>(GetTickCount());
    for (int attempt = 0; attempt < kNewFileAttempts; ++attempt) {
      const unsigned number = static_cast<unsigned>(InterlockedIncrement(&next)) & 0xFFFF;
      if (number == 0) continue;
      std::wmemcpy(fresh, folder, folderLength);
      wsprintfW(fresh + folderLength, kNewFilePattern, number);  // 11 characters: fits below MAX_PATH
      UniqueFile file(CreateFileW(fresh, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (file) return file;
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_SHARING_VIOLATION) break;
    }
  }
  if (GetTempFileNameW(folder, kNewFilePrefix, 0, fresh) == 0) return UniqueFile();
  UniqueFile file(CreateFileW(fresh, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    DeleteFileW(fresh);
    SetLastError(error);
  }
  return file;
}

// Writes every byte through file; Done, or the Write stage with its error.
WriteOutcome WriteAll(const UniqueFile& file, const void* bytes, DWORD size) {
  DWORD written = 0;
  if (size != 0 && !WriteFile(file.get(), bytes, size, &written, nullptr)) return {WriteStage::Write, GetLastError()};
  if (size != 0 && written != size) return {WriteStage::Write, ERROR_DISK_FULL};
  return {WriteStage::Done, 0};
}

}  // namespace

WriteOutcome WriteNewFile(const wchar_t* path, const void* bytes, DWORD size) {
  WriteOutcome outcome = {WriteStage::Done, 0};
  {
    // CREATE_NEW fails on anything already at path, and never opens it.
    UniqueFile file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return {WriteStage::Open, GetLastError()};
    outcome = WriteAll(file, bytes, size);
  }
  if (outcome.stage != WriteStage::Done) DeleteFileW(path);
  return outcome;
}

WriteOutcome WriteFileReplacing(const wchar_t* path, const void* bytes, DWORD size, LinkAtPath atLink) {
  // The new file is made in the destination's folder, so that taking its place is a rename within one volume.
  wchar_t folder[kTreePathChars];
  const wchar_t* slash = std::wcsrchr(path, L'/');
  const wchar_t* backslash = std::wcsrchr(path, L'\\');
  const wchar_t* last = slash > backslash ? slash : backslash;
  const std::size_t folderLength = last != nullptr ? static_cast<std::size_t>(last - path) : 0;
  if (last == nullptr || folderLength >= kTreePathChars - 1) return {WriteStage::Open, ERROR_BAD_PATHNAME};
  std::wmemcpy(folder, path, folderLength);
  folder[folderLength] = L'\\';  // a drive's root keeps its separator
  folder[folderLength + 1] = L'\0';

  // Nothing at path yet (a fresh installation): the file is made at its place at once, with no earlier file to keep
  // and no rename. Anything already there, a link included, makes that fail without being opened; then, and on any
  // other failure to create it, the write goes through a new file beside it as below.
  {
    const WriteOutcome direct = WriteNewFile(path, bytes, size);
    if (direct.stage != WriteStage::Open) return direct;
  }
  if (atLink == LinkAtPath::Refuse && IsLink(path)) return {WriteStage::Link, ERROR_CANT_ACCESS_FILE};

  wchar_t fresh[MAX_PATH];
  WriteOutcome outcome = {WriteStage::Done, 0};
  {
    UniqueFile file = CreateNewFileIn(folder, fresh);
    if (!file) return {WriteStage::Open, GetLastError()};
    outcome = WriteAll(file, bytes, size);
  }
  if (outcome.stage == WriteStage::Done && !MoveFileExW(fresh, path, MOVEFILE_REPLACE_EXISTING)) {
    outcome = {WriteStage::Replace, GetLastError()};
  }
  if (outcome.stage != WriteStage::Done) DeleteFileW(fresh);
  return outcome;
}

WriteOutcome ExtractResource(WORD id, const wchar_t* type, const wchar_t* path, LinkAtPath atLink) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
  // Nothing to copy: the destination still exists afterwards, empty.
  if (found == nullptr) return WriteFileReplacing(path, nullptr, 0, atLink);
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(nullptr, found);
  if (bytes == nullptr && size != 0) return {WriteStage::Open, ERROR_RESOURCE_DATA_NOT_FOUND};
  // One write straight from the mapped resource: nothing is copied in between.
  return WriteFileReplacing(path, bytes, size, atLink);
}

bool ExtractResourceToFile(WORD id, const wchar_t* type, const wchar_t* path) {
  return ExtractResource(id, type, path).stage == WriteStage::Done;
}

DWORD ResourceSize(WORD id, const wchar_t* type) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
  return found != nullptr ? SizeofResource(nullptr, found) : 0;
}

bool IsLink(const wchar_t* path) { return IsLinkAttributes(GetFileAttributesW(path)); }

bool RemoveLinkItself(const wchar_t* path) {
  UniqueFile link(CreateFileW(path, DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!link) return false;
  // Windows opens the link itself here. Wine 10 opens the folder the link points to (the handle reports a plain
  // folder), and deleting through that handle would delete the target when it is empty: RemoveDirectoryW and
  // DeleteFileW do the same or refuse, and FSCTL_DELETE_REPARSE_POINT is not supported. So the handle must show the
  // reparse point before anything is deleted through it; under Wine the link stays and the caller treats it as a
  // link that cannot be removed.
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(link.get(), &info) || !IsLinkAttributes(info.dwFileAttributes)) return false;
  FILE_DISPOSITION_INFO disposition = {TRUE};
  if (!SetFileInformationByHandle(link.get(), FileDispositionInfo, &disposition, sizeof disposition)) return false;
  link.reset();
  return GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES;
}

bool CreateFolderPath(const wchar_t* path) {
  if (ParentFolderExists(path)) return true;
  return CreateFoldersAt(path, L'/') && CreateFoldersAt(path, L'\\');
}

void DeleteFolderTree(const wchar_t* path) {
  wchar_t base[kTreePathChars];
  wchar_t pattern[kTreePathChars];
  const std::size_t length = std::wcslen(path);
  if (length == 0 || length >= kTreePathChars - 1) return;
  std::wmemcpy(base, path, length + 1);
  // A trailing separator is dropped so that the folder's own attributes can be read.
  while (std::wcslen(base) > 3 && (base[std::wcslen(base) - 1] == L'/' || base[std::wcslen(base) - 1] == L'\\')) {
    base[std::wcslen(base) - 1] = L'\0';
  }
  if (IsLinkAttributes(GetFileAttributesW(base))) return;

  wchar_t folder[kTreePathChars];
  std::wmemcpy(folder, base, std::wcslen(base) + 1);
  if (!Concat(base, kTreePathChars, folder, L"/") || !Concat(pattern, kTreePathChars, base, L"*.*")) return;

  WIN32_FIND_DATAW entry;
  {
    UniqueFind search(FindFirstFileW(pattern, &entry));
    if (search) {
      do {
        if (IsDotEntry(entry.cFileName)) continue;
        wchar_t child[kTreePathChars];
        if (!Concat(child, kTreePathChars, base, entry.cFileName)) continue;  // too deep: it stays
        if (IsLinkAttributes(entry.dwFileAttributes)) continue;               // a link and whatever it points to stay
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          DeleteFolderTree(child);
        } else {
          DeleteFileW(child);
        }
      } while (FindNextFileW(search.get(), &entry));
    }
  }
  // The process may be standing in the folder; step out before removing it.
  SetCurrentDirectoryW(L"C:");
  RemoveDirectoryW(folder);
}

void RunAndWait(wchar_t* commandLine) {
  STARTUPINFOW si = ShownNormally();
  PROCESS_INFORMATION pi = {};
  const BOOL started =
      CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &si, &pi);
  StartAndWait(started, pi, kCommandWaitMs);
}

void RunAndWaitThenEnd(wchar_t* commandLine) {
  STARTUPINFOW si = ShownNormally();
  PROCESS_INFORMATION pi = {};
  const BOOL started =
      CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &si, &pi);
  StartAndWait(started, pi, kCommandWaitMs, true);
}

void RunAndWaitNarrow(const char* commandLine, HANDLE started) {
  char buffer[kNarrowCommandBytes];
  const std::size_t length = std::strlen(commandLine);
  if (length >= sizeof buffer) return;  // a command line that does not fit is not started cut short
  std::memcpy(buffer, commandLine, length + 1);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi = {};
  const BOOL launched =
      CreateProcessA(nullptr, buffer, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &si, &pi);
  if (started != nullptr) SetEvent(started);
  StartAndWait(launched, pi, kReportWaitMs);
}

PrivateFolderSecurity::PrivateFolderSecurity() {
  const struct {
    WELL_KNOWN_SID_TYPE sid;
    DWORD access;
  } aces[] = {{WinBuiltinAdministratorsSid, FILE_ALL_ACCESS},
              {WinLocalSystemSid, FILE_ALL_ACCESS},
              {WinBuiltinUsersSid, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE}};
  static_assert(sizeof aces / sizeof aces[0] == kAces, "one SID buffer per entry");
  PACL acl = reinterpret_cast<PACL>(m_acl);
  if (!InitializeAcl(acl, sizeof m_acl, ACL_REVISION)) return;
  for (int i = 0; i < kAces; ++i) {
    DWORD size = sizeof m_sids[i];
    if (!CreateWellKnownSid(aces[i].sid, nullptr, m_sids[i], &size) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, aces[i].access,
                               m_sids[i])) {
      return;
    }
  }
  if (!InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return;
  }
  m_attributes = {sizeof m_attributes, &m_descriptor, FALSE};
  m_bReady = true;
}

bool CreateProtectedFolder(const wchar_t* path) {
  PrivateFolderSecurity security;
  if (security.Attributes() == nullptr) return false;
  return CreateDirectoryW(path, security.Attributes()) != FALSE;
}

bool CreatePrivateTempFolder(const char* namePrefix, char (&folder)[MAX_PATH]) {
  char tempDir[MAX_PATH];
  const DWORD tempLength = GetTempPathA(sizeof tempDir, tempDir);
  if (tempLength == 0 || tempLength >= sizeof tempDir) return false;

  PrivateFolderSecurity security;
  if (security.Attributes() == nullptr) return false;
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    const unsigned long tag = (GetTickCount() * 2654435761u) ^ (GetCurrentProcessId() << 8) ^ attempt;
    if (std::strlen(tempDir) + std::strlen(namePrefix) + 8 >= sizeof folder) return false;
    wsprintfA(folder, "%s%s%08lX", tempDir, namePrefix, tag & 0xFFFFFFFFul);
    if (CreateDirectoryA(folder, security.Attributes())) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}
