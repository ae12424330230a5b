/*
 * Windows entry point that returns RunSetup's result as the exit code.
 */
#include <windows.h>

#include "setup/entry.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand) {
  return RunSetup(instance, showCommand);
}
