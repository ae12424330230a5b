// The installation's file list on a real file system: what WriteFileList leaves in the folder, byte for byte, what
// ReadFileList takes back, and what it refuses to read (a folder at the list's name, a file over the size bound).
#include <windows.h>

#include <string>

#include "engine/file_list.h"
#include "engine/file_list_io.h"
#include "kit/handles.h"
#include "tests/wine_common/check.h"

namespace {

const std::wstring kDir = L"C:\\file_list_test";

std::string BytesOf(const std::wstring& path) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  while (file && ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string Joined(const kit::List<kit::Text>& paths) {
  std::string text;
  for (const kit::Text& path : paths) text += std::string(path.c_str()) + "|";
  return text;
}

}  // namespace

void TestFileListFiles() {
  check::Group("WriteFileList / ReadFileList");
  const std::wstring list = kDir + L"\\uninstall.lst";
  CreateDirectoryW(kDir.c_str(), nullptr);
  kit::List<kit::Text> paths;
  paths.push_back("left over");
  CHECK(!ReadFileList(kit::WideText(kDir.c_str()), paths));  // none there
  CHECK(paths.empty());

  kit::List<kit::Text> written;
  for (const char* path : {"velora.exe", "config/a.ini", "..\\outside.txt", "data\\\xB6\x5C.dat"})
    written.push_back(path);
  CHECK(WriteFileList(kit::WideText(kDir.c_str()), written).stage == WriteStage::Done);
  const std::string expected = "VeloraFiles 1\r\nvelora.exe\r\nconfig\\a.ini\r\ndata\\\xB6\x5C.dat\r\n";
  CHECK_THAT(BytesOf(list) == expected, BytesOf(list).c_str());
  CHECK(ReadFileList(kit::WideText(kDir.c_str()), paths));
  CHECK_THAT(Joined(paths) == "velora.exe|config\\a.ini|data\\\xB6\x5C.dat|", Joined(paths).c_str());

  // A later list takes the earlier one's place whole.
  kit::List<kit::Text> later;
  later.push_back("new.dll");
  CHECK(WriteFileList(kit::WideText(kDir.c_str()), later).stage == WriteStage::Done);
  CHECK(BytesOf(list) == "VeloraFiles 1\r\nnew.dll\r\n");

  // At the size bound a list is read; one byte more and it is none.
  std::string big = "VeloraFiles 1\r\n";
  while (big.size() + 24 <= kFileListMaxBytes) big += "data\\a.dat\r\n";
  big += std::string(kFileListMaxBytes - big.size() - 2, 'b') + "\r\n";
  WriteBytes(list, big);
  CHECK(ReadFileList(kit::WideText(kDir.c_str()), paths) && !paths.empty());
  WriteBytes(list, big + "c");
  CHECK(!ReadFileList(kit::WideText(kDir.c_str()), paths) && paths.empty());

  // A folder at the list's name is no list, and writing does not go into it.
  DeleteFileW(list.c_str());
  CreateDirectoryW(list.c_str(), nullptr);
  CHECK(!ReadFileList(kit::WideText(kDir.c_str()), paths));
  CHECK(WriteFileList(kit::WideText(kDir.c_str()), later).stage != WriteStage::Done);
  CHECK(GetFileAttributesW(list.c_str()) != INVALID_FILE_ATTRIBUTES &&
        (GetFileAttributesW(list.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0);
  RemoveDirectoryW(list.c_str());
  RemoveDirectoryW(kDir.c_str());
}
