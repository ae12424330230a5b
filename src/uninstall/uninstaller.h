// The uninstaller's entry: its two modes (windowed, -s) and the working copy they hand the work to.
#pragma once

#include <windows.h>

int RunUninstaller(HINSTANCE instance);
