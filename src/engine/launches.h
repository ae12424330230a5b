#pragma once

#include <windows.h>

#include "engine/install_job.h"

// Runs the icon tool of the installed client (the 64-bit build on 64-bit Windows) and waits up to 3000 ms.
void RunIconTool(const InstallJob& job);

// Starts fileName from the job's folder (final form, one '\' between them) with the setup program's current
// directory; does not wait.
bool LaunchClient(const InstallJob& job, const wchar_t* fileName);

// True when the program runs on 64-bit Windows: a 32-bit program asks IsWow64Process, looked up at run time
// because the oldest 32-bit Windows lack it.
bool IsRunningOn64BitWindows();

// The same question put to `isWow64` as the lookup found it: null (a Windows without the function), or one that
// fails or answers FALSE, all mean 32-bit Windows.
bool IsRunningOn64BitWindows(decltype(&::IsWow64Process) isWow64);
