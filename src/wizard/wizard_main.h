#pragma once

#include <windows.h>

// The wizard run of the program entry: the single-instance guard, the start report, the welcome page and the
// main thread's message loop. Returns when the loop gets WM_QUIT (the pages normally end the process
// themselves) or when the wizard cannot start.
void RunWizardPages(int showCommand);
