// The configured install directory resolved against this process: its environment and its current directory.
#pragma once

// Resolves g_Setup.InstallDir in place; false, leaving it unchanged, when it does not resolve within 259 bytes.
bool ResolveInstallDir();
