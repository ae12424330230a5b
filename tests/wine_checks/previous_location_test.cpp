// The earlier installation's location, read from its uninstall entry in the registry.
#include <windows.h>

#include "checks/install_path.h"
#include "checks/path_rules.h"
#include "tests/wine_checks/fixture.h"

namespace wine_checks {

struct LocationCase {
  const char* what;
  DWORD type;
  std::wstring text;  // stored as UTF-16
  bool withTerminator;
  bool replaced;         // expected result
  std::string expected;  // InstallDir afterwards (code page 936)
};

void TestLoadPreviousInstallDir() {
  check::Group("LoadPreviousInstallDir");
  DeleteUninstallKey(KEY_WOW64_32KEY);
  DeleteUninstallKey(KEY_WOW64_64KEY);
  Reset();
  CHECK(!LoadPreviousInstallDir());
  EXPECT_STR936(g_Setup.InstallDir, kSentinelDir);

  // A key without the value.
  const DWORD unused = 0;
  UniqueKey key;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyName().c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                  nullptr, key.put(), nullptr);
  RegSetValueExW(key.get(), L"Other", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&unused), sizeof unused);
  key.reset();
  Reset();
  CHECK(!LoadPreviousInstallDir());
  EXPECT_STR936(g_Setup.InstallDir, kSentinelDir);

  const std::string ascii200(200, 'a');
  const std::string ascii259 = "D:\\" + std::string(256, 'b');
  const std::wstring cjk = L"游";  // two bytes in code page 936
  const std::string cjk936 = Narrow936(cjk);
  const std::vector<LocationCase> cases = {
      {"REG_SZ", REG_SZ, L"D:\\Games\\velora_ds", true, true, "D:\\Games\\velora_ds"},
      {"REG_SZ, Chinese", REG_SZ, L"D:\\游戏\\禱", true, true, "D:\\" + Narrow936(std::wstring(L"游戏\\禱"))},
      {"REG_EXPAND_SZ, taken as text", REG_EXPAND_SZ, L"%ProgramFiles%\\velora_ds", true, true,
       "%ProgramFiles%\\velora_ds"},
      {"REG_SZ without terminator", REG_SZ, L"E:\\NoTerminator", false, true, "E:\\NoTerminator"},
      {"200 characters, whole", REG_SZ, std::wstring(200, L'a'), true, true, ascii200},
      {"259 bytes", REG_SZ, Widen936(ascii259), true, true, ascii259},
      {"129 Chinese characters and one more byte: 259 bytes", REG_SZ, Repeat(L"游", 129) + L"x", true, true,
       Repeat936(cjk936.c_str(), 129) + "x"},
      // An empty value names no earlier location; a character the code page lacks would name another folder.
      {"empty", REG_SZ, L"", true, false, kSentinelDir},
      {"a character outside code page 936", REG_SZ, L"D:\\\u0E01", true, false, kSentinelDir},
      // What does not fit leaves InstallDir alone.
      {"260 characters without terminator: fits the wide buffer, not InstallDir", REG_SZ, std::wstring(260, L'c'),
       false, false, kSentinelDir},
      {"150 Chinese characters: 300 bytes", REG_SZ, Repeat(L"游", 150), true, false, kSentinelDir},
      {"300 characters", REG_SZ, std::wstring(300, L'd'), true, false, kSentinelDir},
      {"REG_BINARY holding text", REG_BINARY, L"D:\\Binary", true, false, kSentinelDir},
      {"REG_MULTI_SZ", REG_MULTI_SZ, std::wstring(L"D:\\Multi\0", 9), true, false, kSentinelDir},
  };
  for (const LocationCase& c : cases) {
    Reset();
    if (!CHECK_THAT(SetInstallLocationText(c.type, c.text, c.withTerminator), std::string("value stored: ") + c.what))
      continue;
    CHECK_THAT(LoadPreviousInstallDir() == c.replaced, std::string("result: ") + c.what);
    CHECK_THAT(std::strcmp(g_Setup.InstallDir, c.expected.c_str()) == 0,
               std::string("InstallDir: ") + std::string(c.what) + ": got " + Show936(g_Setup.InstallDir) +
                   ", expected " + Show936(c.expected.c_str()));
  }

  const DWORD number = 0x003A0043;  // "C:" if it were read as text
  Reset();
  CHECK(SetInstallLocation(REG_DWORD, &number, sizeof number));
  CHECK(!LoadPreviousInstallDir());
  EXPECT_STR936(g_Setup.InstallDir, kSentinelDir);

  // The bytes after the value are cleared: a shorter location leaves nothing of the longer one behind.
  SetInstallDir(std::string(250, 'z').c_str());
  CHECK(SetInstallLocationText(REG_SZ, L"F:\\v", true));
  CHECK(LoadPreviousInstallDir());
  bool cleared = true;
  for (std::size_t i = 4; i < kPathBytes; ++i) cleared = cleared && g_Setup.InstallDir[i] == '\0';
  CHECK(cleared);

  // Only the 32-bit view counts.
  DeleteUninstallKey(KEY_WOW64_32KEY);
  const std::wstring only64 = L"G:\\Only64";
  CHECK(SetInstallLocation(REG_SZ, only64.c_str(), static_cast<DWORD>((only64.size() + 1) * 2), KEY_WOW64_64KEY));
  Reset();
  CHECK(!LoadPreviousInstallDir());
  EXPECT_STR936(g_Setup.InstallDir, kSentinelDir);
  DeleteUninstallKey(KEY_WOW64_64KEY);
  DeleteUninstallKey(KEY_WOW64_32KEY);
}

}  // namespace wine_checks
