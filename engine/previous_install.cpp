#include "engine/previous_install.h"

#include <windows.h>

#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>
#include <string>

#include "engine/install_plan.h"
#include "engine/previous_record.h"
#include "engine/shortcuts.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "setup/setup_config.h"

namespace {

// The record of an earlier installation in dir: Inno Setup's data file wins over ours. False when neither exists.
bool ReadPreviousRecord(const std::wstring& dir, PreviousRecord& record) {
  for (const wchar_t* name : {L"\\unins000.dat", L"\\uninstall.dat"}) {
    const std::wstring path = dir + name;
    if (!PathFileExistsW(path.c_str())) continue;
    std::uint8_t bytes[kPreviousRecordBytes] = {};
    DWORD got = 0;
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) {
      // Short files and unreadable files leave NUL bytes, hence empty fields.
      DWORD chunk = 0;
      while (got < sizeof bytes &&
             ReadFile(file.get(), bytes + got, static_cast<DWORD>(sizeof bytes - got), &chunk, nullptr) && chunk > 0) {
        got += chunk;
      }
    }
    record = ParsePreviousRecord(bytes, got);
    return true;
  }
  return false;
}

}  // namespace

void RemovePreviousShortcuts() {
  PreviousRecord record;
  if (!ReadPreviousRecord(Widen936(std::string(g_Setup.InstallDir)), record)) return;
  const std::wstring desktop = SpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY);
  if (desktop.empty()) return;  // never relative to the current directory
  if (FirstFieldNamesShortcut(record.shortcutField) && FieldNamesSingleItem(record.shortcutField)) {
    DeleteFileW((desktop + L"\\" + Widen936(std::string(record.shortcutField))).c_str());
  }
  if (FieldNamesSingleItem(record.nameField)) {
    DeleteFileW((desktop + L"\\" + Widen936(std::string(record.nameField)) + L".lnk").c_str());
  }
}

void RemovePreviousUninstallEntry(const wchar_t* dir) {
  PreviousRecord record;
  if (!ReadPreviousRecord(dir, record)) return;
  if (FieldNamesSingleItem(record.nameField)) DeleteUninstallKeys(Widen936(std::string(record.nameField)).c_str());
}

void DeleteUninstallKeys(const wchar_t* name) {
  const std::wstring key = Widen936(std::string(kUninstallKeyPrefix)) + name;
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_32KEY, 0);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (key + L"_is1").c_str(), KEY_WOW64_32KEY, 0);
}
