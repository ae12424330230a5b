#include "setup/default_install_dir.h"

#include <windows.h>

#include <string>

#include "setup/install_dir.h"
#include "setup/setup_config.h"

bool ResolveInstallDir() {
  const EnvLookup env = [](const std::string& name, std::string& value) {
    char buffer[kPathBytes];
    const DWORD n = GetEnvironmentVariableA(name.c_str(), buffer, sizeof buffer);
    if (n == 0) return false;
    // A value that does not fit is kept as "too long" so that the join fails instead of using a cut path.
    value = n < sizeof buffer ? std::string(buffer, n) : std::string(kPathBytes, 'x');
    return true;
  };
  char current[kPathBytes];
  const DWORD n = GetCurrentDirectoryA(sizeof current, current);
  const std::string currentDir = (n > 0 && n < sizeof current) ? std::string(current, n) : std::string(kPathBytes, 'x');
  return ResolveInstallDirText(g_Setup.InstallDir, env, currentDir);
}
