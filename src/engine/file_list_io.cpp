#include "engine/file_list_io.h"

#include "engine/file_list.h"
#include "kit/cp936.h"
#include "kit/handles.h"

kit::WideText FileListPath(const kit::WideText& dir) {
  kit::WideText path = dir;
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path + Widen936(kit::Text(kFileListName));
}

bool ReadFileList(const kit::WideText& dir, kit::List<kit::Text>& paths) {
  paths.clear();
  const kit::WideText path = FileListPath(dir);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // A name that opens a pipe or a device (through a link) could block a read or never end.
  if (!file || GetFileType(file.get()) != FILE_TYPE_DISK) return false;
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
      static_cast<unsigned long long>(size.QuadPart) > kFileListMaxBytes) {
    return false;
  }
  // One byte more than the bound, so that a file that grows meanwhile still shows as too large.
  kit::List<std::uint8_t> bytes;
  bytes.resize(kFileListMaxBytes + 1);
  DWORD got = 0;
  while (got < bytes.size()) {
    DWORD n = 0;
    if (!ReadFile(file.get(), bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &n, nullptr)) return false;
    if (n == 0) break;
    got += n;
  }
  return ParseFileList(bytes.data(), got, paths);
}

WriteOutcome WriteFileList(const kit::WideText& dir, const kit::List<kit::Text>& paths) {
  const kit::Text list = BuildFileList(paths);
  return WriteFileReplacing(FileListPath(dir).c_str(), list.data(), static_cast<DWORD>(list.size()));
}
