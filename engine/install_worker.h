#pragma once

#include <windows.h>

#include <cstdint>

// The background installation, start to finish, in one fixed order. Never touches a window; its reports are
// InstallFailures, complete before InstallDone is set as its very last action. The parameter is ignored.
DWORD WINAPI InstallWorker(LPVOID);

// The space the installation's files take on the install folder's disk: the payload and the record.
std::uint64_t InstallBytesNeeded();
