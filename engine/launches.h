#pragma once

// Runs the icon tool of the installed client (the 64-bit build on 64-bit Windows) and waits up to 3000 ms.
void RunIconTool();

// Starts fileName from the install directory with the setup program's current directory; does not wait.
bool LaunchClient(const wchar_t* fileName);

// True when the program runs on 64-bit Windows.
bool IsRunningOn64BitWindows();
