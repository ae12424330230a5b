#pragma once

#include <windows.h>

// The background installation, start to finish, in one fixed order. Never touches a window; its only report is
// InstallDone, set as its very last action. The parameter is ignored.
DWORD WINAPI InstallWorker(LPVOID);
