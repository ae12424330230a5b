#include "engine/registry.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "engine/install_log.h"
#include "engine/install_plan.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "setup/setup_config.h"

namespace {

HKEY RootFromName(const char* name) {
  struct Root {
    const char* name;
    HKEY key;
  };
  static const Root kRoots[] = {{"HKCR", HKEY_CLASSES_ROOT},
                                {"HKCU", HKEY_CURRENT_USER},
                                {"HKLM", HKEY_LOCAL_MACHINE},
                                {"HKU", HKEY_USERS},
                                {"HKCC", HKEY_CURRENT_CONFIG}};
  for (const Root& root : kRoots) {
    if (std::strcmp(name, root.name) == 0) return root.key;
  }
  return HKEY_LOCAL_MACHINE;
}

}  // namespace

bool SetRegistryString(const char* rootName, const wchar_t* subkey, const wchar_t* valueName, const wchar_t* text) {
  InstallLog log(InstallLog::Mode::Append);
  UniqueKey key;
  // The 32-bit view is requested explicitly because the code that looks for an earlier entry opens
  // and deletes keys in that same view.
  const LONG created = RegCreateKeyExW(RootFromName(rootName), subkey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                                       nullptr, key.put(), nullptr);
  const std::size_t length = std::wcslen(text);
  bool written = false;
  if (created != ERROR_SUCCESS) {
    log.Line("create key error ", static_cast<unsigned long>(created));
  } else {
    // The data includes the terminating NUL, as REG_SZ requires.
    const LONG set = RegSetValueExW(key.get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                    static_cast<DWORD>((length + 1) * sizeof(wchar_t)));
    if (set != ERROR_SUCCESS) log.Line("set key error ", static_cast<unsigned long>(set));
    written = set == ERROR_SUCCESS;
  }
  // Logged after a failure too, so an error line is followed by the data it concerns.
  log.Line("value data: ", text);
  log.Line("len :", static_cast<unsigned long>(length));
  return written;
}

bool RegisterProduct(const InstallJob& job) {
  bool written = true;
  for (const RegistryValue& value : BuildRegistryValues(*job.config, job.finalDir, job.options.AutoRun != 0)) {
    const kit::WideText subkey = Widen936(value.subkey);
    const kit::WideText name = Widen936(kit::Text(value.name));
    const kit::WideText data = Widen936(value.data);
    written = SetRegistryString(value.root, subkey.c_str(), name.c_str(), data.c_str()) && written;
  }
  return written;
}

bool ReadPathValue(HKEY key, const wchar_t* name, kit::WideText& text) {
  wchar_t buffer[MAX_PATH + 1] = {};
  DWORD type = 0;
  // A value longer than MAX_PATH characters makes the query fail, and the caller gets false with
  // text unchanged.
  DWORD size = MAX_PATH * sizeof(wchar_t);  // one character stays free for a terminator of our own
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  // Stored strings may lack their NUL. A full 520 bytes puts this one at index 260, the buffer's
  // last element.
  buffer[size / sizeof(wchar_t)] = L'\0';
  text = buffer;
  return true;
}
