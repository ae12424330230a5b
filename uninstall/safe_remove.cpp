#include "uninstall/safe_remove.h"

#include "kit/handles.h"
#include "uninstall/uninstall_plan.h"

namespace {

// A real path is at most the 259 characters the setup program could write, below a folder whose own real path may
// be longer (a link above the install folder, "\\?\UNC\" for a share): twice the usual limit is plenty, and a
// path that still does not fit is not compared, so nothing is removed for it.
constexpr DWORD kFinalPathChars = 2 * MAX_PATH;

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
  const bool isFolder = (opened.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (isFolder != (kind == ItemKind::EmptyFolder)) return RemoveOutcome::Kept;
  if (kind == ItemKind::File) ClearReadOnly(handle.get(), opened.FileAttributes);
  if (MarkForDeletion(handle.get())) return RemoveOutcome::Removed;
  return GetLastError() == ERROR_DIR_NOT_EMPTY ? RemoveOutcome::Kept : RemoveOutcome::Failed;
}
