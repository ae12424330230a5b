#include "engine/previous_install.h"

#include <windows.h>

#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>
#include "kit/text.h"

#include "engine/install_plan.h"
#include "engine/path_compare.h"
#include "engine/previous_record.h"
#include "engine/registry.h"
#include "engine/shortcuts.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "setup/setup_config.h"

namespace {

// The record of an earlier installation in dir: Inno Setup's data file wins over ours. False when neither exists.
bool ReadPreviousRecord(const kit::WideText& dir, PreviousRecord& record) {
  for (const wchar_t* name : {L"\\unins000.dat", L"\\uninstall.dat"}) {
    const kit::WideText path = dir + name;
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

// A shortcut of the earlier installation is a shell link to a program in its folder; anything else of that name
// belongs to someone else.
void DeleteShortcutIntoFolder(const kit::WideText& linkPath, const kit::WideText& dir) {
  if (PointsIntoFolder(ShortcutTarget(linkPath), dir)) DeleteFileW(linkPath.c_str());
}

// The same for an Uninstall entry: deleted only while it names that folder as its installation's location (Inno
// Setup writes it twice, once with a trailing separator).
void DeleteUninstallKeyOfFolder(const kit::WideText& key, const kit::WideText& dir) {
  {
    UniqueKey opened;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, opened.put()) != ERROR_SUCCESS) {
      return;
    }
    kit::WideText location;
    const bool ours = (ReadPathValue(opened.get(), L"InstallLocation", location) && SamePath(location, dir)) ||
                      (ReadPathValue(opened.get(), L"Inno Setup: App Path", location) && SamePath(location, dir));
    if (!ours) return;
  }
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_32KEY, 0);
}

}  // namespace

PreviousTraces ReadPreviousTraces(const InstallJob& job) {
  PreviousTraces earlier;
  earlier.trimmedDir = job.wideTrimmedDir;
  earlier.backslashDir = job.wideBackslashDir;
  earlier.displayName = job.config->DisplayName;
  earlier.found = ReadPreviousRecord(earlier.trimmedDir, earlier.record);
  return earlier;
}

void RemovePreviousShortcuts(const PreviousTraces& earlier) {
  if (!earlier.found) return;
  const PreviousRecord& record = earlier.record;
  const kit::WideText& dir = earlier.trimmedDir;
  const kit::WideText desktop = ShortcutFolder(ShortcutPlace::CommonDesktop, earlier.displayName);
  if (desktop.empty()) return;  // never relative to the current directory
  ComScope com;                 // the worker's thread: shell links are read through COM
  if (FirstFieldNamesShortcut(record.shortcutField) && FieldNamesSingleItem(record.shortcutField)) {
    DeleteShortcutIntoFolder(desktop + L"\\" + Widen936(kit::Text(record.shortcutField)), dir);
  }
  if (FieldNamesSingleItem(record.nameField)) {
    DeleteShortcutIntoFolder(desktop + L"\\" + Widen936(kit::Text(record.nameField)) + L".lnk", dir);
  }
}

void RemovePreviousUninstallEntry(const PreviousTraces& earlier) {
  if (!earlier.found) return;
  if (FieldNamesSingleItem(earlier.record.nameField)) {
    DeleteUninstallKeys(Widen936(kit::Text(earlier.record.nameField)).c_str(), earlier.backslashDir.c_str());
  }
}

void DeleteUninstallKeys(const wchar_t* name, const wchar_t* dir) {
  const kit::WideText key = Widen936(kit::Text(kUninstallKeyPrefix)) + name;
  DeleteUninstallKeyOfFolder(key, dir);
  DeleteUninstallKeyOfFolder(key + L"_is1", dir);
}
