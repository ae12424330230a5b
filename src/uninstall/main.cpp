/*
 * Program entry: the exit code is whatever RunUninstaller returns.
 */
#include <windows.h>

#include "uninstall/uninstaller.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) { return RunUninstaller(instance); }
