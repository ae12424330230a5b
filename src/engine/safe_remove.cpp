#include "engine/safe_remove.h"

#include <winternl.h>

#include <cwchar>

#include "engine/path_compare.h"
#include "kit/handles.h"

namespace {

// A real path is at most the 259 characters the setup program could write, below a folder whose own real path may
// be longer (a link above the install folder, "\\?\UNC\" for a share): twice the usual limit is plenty, and a
// path that still does not fit is not compared, so nothing is removed for it.
constexpr DWORD kFinalPathChars = 2 * MAX_PATH;

// A folder is held by a handle that lists it: sharing is checked only against handles with data access, so one with
// attributes access alone would let anybody rename or remove the folder under it.
constexpr DWORD kHoldAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;

bool IsLinkAttribute(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsMissingError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

kit::WideText FinalPathOfHandle(HANDLE handle) {
  wchar_t buffer[kFinalPathChars];
  const DWORD n = GetFinalPathNameByHandleW(handle, buffer, kFinalPathChars, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= kFinalPathChars) return kit::WideText();
  return kit::WideText(buffer, n);
}

// Opens the object itself: a link at the path's own name is opened as the link where the system can do that
// (Windows); a folder needs backup semantics to be opened at all.
UniqueFile OpenForRemoval(const wchar_t* path, DWORD access) {
  return UniqueFile(CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool MarkForDeletion(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

// A read-only file cannot be marked for deletion; the flag is ours to clear on a file we are about to remove.
void ClearReadOnly(HANDLE handle, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
  FILE_BASIC_INFO basic = {};
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return;
  // Zero would mean "leave the attributes as they are".
  const DWORD rest = attributes & ~FILE_ATTRIBUTE_READONLY;
  basic.FileAttributes = rest != 0 ? rest : FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
}

// What stands at a path, opened without following a link at its own name.
enum class Opened {
  Absent,  // nothing there
  Failed,  // it could not be opened or read (the error says why)
  Link,    // a link at the name, or a real path that is not the expected one: a link on the way, or under Wine a
           // link to a single file, which shows no reparse point at all
  Ours,    // the object whose real path is the expected one
};

struct OpenedObject {
  Opened state = Opened::Failed;
  UniqueFile handle;
  DWORD attributes = 0;  // as the handle shows them
};

// The one look that every move and every look at a place takes: the name's own attributes first (a link there is
// never opened), then the object through a handle, whose real path must be the expected one.
OpenedObject OpenExpected(const wchar_t* path, const kit::WideText& expectedFinal, DWORD access) {
  OpenedObject object;
  const DWORD pathAttributes = GetFileAttributesW(path);
  if (pathAttributes == INVALID_FILE_ATTRIBUTES) {
    object.state = IsMissingError(GetLastError()) ? Opened::Absent : Opened::Failed;
    return object;
  }
  if (IsLinkAttribute(pathAttributes)) {
    object.state = Opened::Link;
    return object;
  }
  object.handle = OpenForRemoval(path, access);
  if (!object.handle) {
    object.state = IsMissingError(GetLastError()) ? Opened::Absent : Opened::Failed;
    return object;
  }
  FILE_ATTRIBUTE_TAG_INFO opened = {};
  if (!GetFileInformationByHandleEx(object.handle.get(), FileAttributeTagInfo, &opened, sizeof opened)) {
    object.state = Opened::Failed;
    return object;
  }
  object.attributes = opened.FileAttributes;
  const bool atThePath = !expectedFinal.empty() && SamePath(FinalPathOfHandle(object.handle.get()), expectedFinal);
  object.state = IsLinkAttribute(opened.FileAttributes) || !atThePath ? Opened::Link : Opened::Ours;
  return object;
}

bool IsFolderAttribute(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

}  // namespace

kit::WideText FinalPathOf(const wchar_t* path) {
  UniqueFile handle(CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return kit::WideText();
  return FinalPathOfHandle(handle.get());
}

RemoveOutcome RemoveItem(const wchar_t* path, const kit::WideText& expectedFinal, ItemKind kind) {
  const DWORD pathAttributes = GetFileAttributesW(path);
  if (pathAttributes == INVALID_FILE_ATTRIBUTES) {
    return IsMissingError(GetLastError()) ? RemoveOutcome::Absent : RemoveOutcome::Failed;
  }
  const DWORD access = DELETE | FILE_READ_ATTRIBUTES | (kind == ItemKind::File ? FILE_WRITE_ATTRIBUTES : 0);
  UniqueFile handle = OpenForRemoval(path, access);
  if (!handle) return IsMissingError(GetLastError()) ? RemoveOutcome::Absent : RemoveOutcome::Failed;

  FILE_ATTRIBUTE_TAG_INFO opened = {};
  if (!GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &opened, sizeof opened)) {
    return RemoveOutcome::Failed;
  }
  const bool atThePath = SamePath(FinalPathOfHandle(handle.get()), expectedFinal) && !expectedFinal.empty();
  const bool openedLink = IsLinkAttribute(opened.FileAttributes);
  if (IsLinkAttribute(pathAttributes) || openedLink) {
    // Only a link opened as itself, at the path of one of our files, is removed, and only the link. Wine opens
    // a folder link's target instead (the handle then shows no reparse point): such a link stays.
    if (kind == ItemKind::File && openedLink && atThePath && MarkForDeletion(handle.get())) {
      return RemoveOutcome::LinkRemoved;
    }
    return RemoveOutcome::LinkKept;
  }
  // A link on the way (or, under Wine, a link to a single file, which shows no reparse point at all) makes the
  // real path differ from the one the setup program wrote.
  if (!atThePath) return RemoveOutcome::LinkKept;
  const bool isFolder = IsFolderAttribute(opened.FileAttributes);
  if (isFolder != (kind == ItemKind::EmptyFolder)) return RemoveOutcome::Kept;
  if (kind == ItemKind::File) ClearReadOnly(handle.get(), opened.FileAttributes);
  if (MarkForDeletion(handle.get())) return RemoveOutcome::Removed;
  return GetLastError() == ERROR_DIR_NOT_EMPTY ? RemoveOutcome::Kept : RemoveOutcome::Failed;
}

PlaceKind LookAtPlace(const wchar_t* path, const kit::WideText& expectedFinal) {
  const OpenedObject object = OpenExpected(path, expectedFinal, FILE_READ_ATTRIBUTES);
  switch (object.state) {
    case Opened::Absent:
      return PlaceKind::Absent;
    case Opened::Failed:
      return PlaceKind::Failed;
    case Opened::Link:
      return PlaceKind::Link;
    case Opened::Ours:
      break;
  }
  return IsFolderAttribute(object.attributes) ? PlaceKind::Folder : PlaceKind::File;
}

RemoveOutcome MoveFileAside(const wchar_t* path, const kit::WideText& expectedFinal, const wchar_t* destination) {
  const OpenedObject object = OpenExpected(path, expectedFinal, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE);
  switch (object.state) {
    case Opened::Absent:
      return RemoveOutcome::Absent;
    case Opened::Failed:
      return RemoveOutcome::Failed;
    case Opened::Link:
      return RemoveOutcome::LinkKept;
    case Opened::Ours:
      break;
  }
  if (IsFolderAttribute(object.attributes)) return RemoveOutcome::Kept;

  // FILE_RENAME_INFO ends in the new name; the buffer is aligned for the structure and holds a full path.
  const std::size_t nameChars = std::wcslen(destination);
  if (nameChars >= kFinalPathChars) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return RemoveOutcome::Failed;
  }
  union {
    FILE_RENAME_INFO info;
    unsigned char bytes[sizeof(FILE_RENAME_INFO) + kFinalPathChars * sizeof(wchar_t)];
  } rename = {};
  rename.info.ReplaceIfExists = FALSE;
  rename.info.RootDirectory = nullptr;
  rename.info.FileNameLength = static_cast<DWORD>(nameChars * sizeof(wchar_t));
  std::wmemcpy(rename.info.FileName, destination, nameChars + 1);
  if (!SetFileInformationByHandle(object.handle.get(), FileRenameInfo, &rename,
                                  static_cast<DWORD>(sizeof(FILE_RENAME_INFO) + nameChars * sizeof(wchar_t)))) {
    return RemoveOutcome::Failed;
  }
  return RemoveOutcome::Removed;
}

namespace {

// The folder part of path (up to its last '\' or '/'), empty when it has none.
kit::WideText FolderPartOf(const wchar_t* path) {
  const wchar_t* slash = std::wcsrchr(path, L'/');
  const wchar_t* backslash = std::wcsrchr(path, L'\\');
  const wchar_t* last = slash > backslash ? slash : backslash;
  if (last == nullptr) return kit::WideText();
  return kit::WideText(path, static_cast<std::size_t>(last - path));
}

}  // namespace

UniqueFile HoldFolderWhereItIs(const kit::WideText& folder, kit::WideText& final) {
  UniqueFile handle(CreateFileW(folder.c_str(), kHoldAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return handle;
  FILE_ATTRIBUTE_TAG_INFO opened = {};
  final = kit::WideText();
  if (GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &opened, sizeof opened) &&
      IsFolderAttribute(opened.FileAttributes) && !IsLinkAttribute(opened.FileAttributes)) {
    final = FinalPathOfHandle(handle.get());
  }
  if (final.empty()) {
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return UniqueFile();
  }
  return handle;
}

UniqueFile HoldFolder(const kit::WideText& folder, const kit::WideText& expectedFinal) {
  kit::WideText final;
  UniqueFile handle = HoldFolderWhereItIs(folder, final);
  if (handle && (expectedFinal.empty() || !SamePath(final, expectedFinal))) {
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return UniqueFile();
  }
  return handle;
}

DWORD PutFileInPlace(const wchar_t* source, const wchar_t* path, const kit::WideText& expectedFolderFinal) {
  const UniqueFile folder = HoldFolder(FolderPartOf(path), expectedFolderFinal);
  if (!folder) return GetLastError();
  // Without MOVEFILE_REPLACE_EXISTING the rename never replaces, and so never follows, whatever stands at path.
  if (!MoveFileExW(source, path, 0)) return GetLastError();
  return 0;
}

UniqueFile MakeHeldFolder(HANDLE parent, const wchar_t* name) {
  const std::size_t chars = std::wcslen(name);
  if (chars == 0 || chars >= MAX_PATH || std::wcspbrk(name, L"\\/") != nullptr) {
    SetLastError(ERROR_INVALID_NAME);
    return UniqueFile();
  }
  UNICODE_STRING objectName;
  objectName.Length = static_cast<USHORT>(chars * sizeof(wchar_t));
  objectName.MaximumLength = objectName.Length;
  objectName.Buffer = const_cast<wchar_t*>(name);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK status = {};
  HANDLE made = INVALID_HANDLE_VALUE;
  // The same access and sharing as HoldFolder: without delete sharing nobody can rename or remove it meanwhile.
  const NTSTATUS result =
      NtCreateFile(&made, kHoldAccess | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL,
                   FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE,
                   FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr, 0);
  if (!NT_SUCCESS(result)) {
    SetLastError(RtlNtStatusToDosError(result));
    return UniqueFile();
  }
  return UniqueFile(made);
}

DWORD MakeFolderIn(const wchar_t* path, const kit::WideText& expectedParentFinal) {
  const UniqueFile parent = HoldFolder(FolderPartOf(path), expectedParentFinal);
  if (!parent) return GetLastError();
  if (!CreateDirectoryW(path, nullptr)) return GetLastError();
  return 0;
}
