// The program's entry: the run mode the command line asks for, performed (a silent installation or the wizard).
#pragma once

#include <windows.h>

#include "setup/exit_codes.h"

int RunSetup(HINSTANCE instance, int showCommand);
