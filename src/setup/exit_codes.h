// Exit codes of the setup program, shared by the silent modes and the wizard (README, "Exit codes").
#pragma once

enum ExitCode : int {
  kExitWizardEnded = 0,        // the wizard ended the process itself
  kExitSilentDone = 1,         // a silent installation finished, everything written (also: a refused second wizard)
  kExitClientKeptOnEnter = 1,  // the custom page's Enter key, and the user kept the running client
  kExitRefusedInput = 2,       // the install directory cannot hold the installation; nothing was installed or sent
  kExitNoWorker = 3,           // the install worker could not be started
  kExitIncomplete = 4,         // the installation ran to its end, but something it writes could not be written
  kExitAnotherInstall = 5,     // another installation was running; nothing was installed or sent
  kExitNothingChanged = 6,     // the payload or the record could not be completed: everything was put back as it was
};
