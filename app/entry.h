// The program's entry: the run mode the command line asks for, performed (a silent installation or the wizard).
#pragma once

#include <windows.h>

// Exit codes of the setup program.
enum ExitCode : int {
  kExitWizardEnded = 0,   // the wizard ended the process itself
  kExitSilentDone = 1,    // a silent installation finished (also: a refused second wizard)
  kExitRefusedInput = 2,  // the install directory was unusable; nothing was installed
  kExitNoWorker = 3,      // the install worker could not be started
};

int RunSetup(HINSTANCE instance, int showCommand);
