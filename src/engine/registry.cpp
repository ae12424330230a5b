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

// Creates or opens root\subkey in the 32-bit view and sets one value; a failure is logged with its system error.
bool WriteValue(InstallLog& log, const char* rootName, const wchar_t* subkey, const wchar_t* valueName, DWORD type,
                const void* data, DWORD size) {
  UniqueKey key;
  const LONG created = RegCreateKeyExW(RootFromName(rootName), subkey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                                       nullptr, key.put(), nullptr);
  if (created != ERROR_SUCCESS) {
    log.Line("create key error ", static_cast<unsigned long>(created));
    return false;
  }
  const LONG set = RegSetValueExW(key.get(), valueName, 0, type, static_cast<const BYTE*>(data), size);
  if (set != ERROR_SUCCESS) log.Line("set key error ", static_cast<unsigned long>(set));
  return set == ERROR_SUCCESS;
}

}  // namespace

bool SetRegistryString(const char* rootName, const wchar_t* subkey, const wchar_t* valueName, const wchar_t* text) {
  InstallLog log(InstallLog::Mode::Append);
  const std::size_t length = std::wcslen(text);
  // The data includes the terminating NUL, as REG_SZ requires.
  const bool written =
      WriteValue(log, rootName, subkey, valueName, REG_SZ, text, static_cast<DWORD>((length + 1) * sizeof(wchar_t)));
  log.Line("value data: ", text);
  log.Line("len :", static_cast<unsigned long>(length));
  return written;
}

bool RegisterProduct(const InstallJob& job) {
  SYSTEMTIME today = {};
  GetLocalTime(&today);
  const ListingFacts facts = {job.bytesNeeded, today.wYear, today.wMonth, today.wDay};
  bool written = true;
  for (const RegistryValue& value : BuildRegistryValues(*job.config, job.finalDir, job.options.AutoRun != 0, facts)) {
    const kit::WideText subkey = Widen936(value.subkey);
    const kit::WideText name = Widen936(kit::Text(value.name));
    if (value.logged) {
      const kit::WideText data = Widen936(value.data);
      written = SetRegistryString(value.root, subkey.c_str(), name.c_str(), data.c_str()) && written;
      continue;
    }
    InstallLog log(InstallLog::Mode::Append);
    if (value.type == RegistryValue::Type::Number) {
      const DWORD number = value.number;
      written = WriteValue(log, value.root, subkey.c_str(), name.c_str(), REG_DWORD, &number, sizeof number) && written;
    } else {
      const kit::WideText data = Widen936(value.data);
      written = WriteValue(log, value.root, subkey.c_str(), name.c_str(), REG_SZ, data.c_str(),
                           static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) &&
                written;
    }
  }
  return written;
}

bool ReadPathValue(HKEY key, const wchar_t* name, kit::WideText& text) {
  wchar_t buffer[MAX_PATH + 1] = {};
  DWORD type = 0;
  DWORD size = MAX_PATH * sizeof(wchar_t);  // one character stays free for a terminator of our own
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  buffer[size / sizeof(wchar_t)] = L'\0';
  text = buffer;
  return true;
}
