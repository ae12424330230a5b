#include "setup/default_install_dir.h"

#include <windows.h>

#include "kit/text.h"

#include "setup/install_dir.h"
#include "setup/setup_config.h"

bool ResolveInstallDir() {
  const auto env = [](const kit::Text& name, kit::Text& value) {
    char buffer[kPathBytes];
    const DWORD n = GetEnvironmentVariableA(name.c_str(), buffer, sizeof buffer);
    if (n == 0) return false;
    // A value that does not fit is kept as "too long" so that the join fails instead of using a cut path.
    value = n < sizeof buffer ? kit::Text(buffer, n) : kit::Text(kPathBytes, 'x');
    return true;
  };
  char current[kPathBytes];
  const DWORD n = GetCurrentDirectoryA(sizeof current, current);
  const kit::Text currentDir = (n > 0 && n < sizeof current) ? kit::Text(current, n) : kit::Text(kPathBytes, 'x');
  return ResolveInstallDirText(g_Setup.InstallDir, env, currentDir);
}
