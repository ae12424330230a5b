// RegisterProduct where the Uninstall entry cannot be made: each value that could not be written is logged with the
// create key error line, the ten with their data lines as always, the five the list of installed programs shows
// beyond them (written without a log line) with the error line alone, and the whole counts as not written.
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>

#include "engine/install_job.h"
#include "engine/install_log.h"
#include "engine/install_plan.h"
#include "engine/registry.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "setup/setup_config.h"
#include "tests/wine_common/check.h"

namespace {

constexpr wchar_t kLog[] = L"C:\\Windows\\install.log";

std::string ReadLog() {
  std::string text;
  UniqueFile file(
      CreateFileW(kLog, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  return text;
}

}  // namespace

void TestRegistryFailures() {
  check::Group("RegisterProduct with an Uninstall entry that cannot be made");
  // A key name longer than the registry takes (255 characters): the entry cannot be created, the vendor key can.
  SetupConfig config = g_Setup;
  const std::string longName(300, 'v');
  config.DisplayName = longName.c_str();
  const InstallJob job =
      MakeInstallJob(config, "C:\\reg test", InstallOptions{}, {4096, 1},
                     [](const char* text, wchar_t* out, std::size_t cap) { return Widen936(text, out, cap); });
  const kit::List<RegistryValue> values =
      BuildRegistryValues(config, job.finalDir, false, ListingFacts{job.bytesNeeded, 2027, 1, 2});
  const kit::WideText key = Widen936(values[0].subkey);
  UniqueKey attempt;
  const LONG refused = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                                       nullptr, attempt.put(), nullptr);
  if (!CHECK_THAT(refused != ERROR_SUCCESS, "a 300-character key name was taken")) return;

  { InstallLog fresh(InstallLog::Mode::Truncate); }
  CHECK(!RegisterProduct(job));
  char error[64];
  std::snprintf(error, sizeof error, "create key error %ld", static_cast<long>(refused));
  // The five values after the ten leave no data lines; the ten (and the vendor's path, which is written) do.
  const std::set<std::string> unlogged = {"DisplayVersion", "EstimatedSize", "InstallDate", "NoModify", "NoRepair"};
  std::string expected;
  for (const RegistryValue& value : values) {
    if (value.subkey == values[0].subkey) expected += std::string(error) + "\r\n";
    if (unlogged.count(value.name) == 0) {
      expected += "value data: " + std::string(value.data.c_str()) + "\r\n";
      expected += "len :" + std::to_string(Widen936(value.data).size()) + "\r\n";
    }
  }
  CHECK(values.size() == 15);
  const std::string log = ReadLog();
  CHECK_THAT(log == expected, "log:\n" + log + "\nexpected:\n" + expected);

  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\norvik\\velora", KEY_WOW64_32KEY, 0);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\norvik", KEY_WOW64_32KEY, 0);
}
