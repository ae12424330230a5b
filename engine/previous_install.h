#pragma once

// Deletes the common-desktop shortcuts named by an earlier installation's record in the install directory.
void RemovePreviousShortcuts();

// Deletes the Uninstall entry named by an earlier installation's record in dir (backslash separators).
void RemovePreviousUninstallEntry(const wchar_t* dir);

// Deletes HKLM ...\Uninstall\<name> and ...\Uninstall\<name>_is1 in the 32-bit view.
void DeleteUninstallKeys(const wchar_t* name);
