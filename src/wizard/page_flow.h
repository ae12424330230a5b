// How the wizard ends the process and recovers from a page that could not be opened.
#pragma once

#include <windows.h>

#include "setup/exit_codes.h"

// Every way out of the wizard is a direct process exit from a message handler.
[[noreturn]] void EndProgram(ExitCode exitCode);

// Stops a fade-out that was leading to another page and shows the page again, fully opaque.
void BringPageBack(HWND page, UINT_PTR fadeTimer);
