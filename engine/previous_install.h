#pragma once

// The record of an earlier installation is read from the install directory, which its user may have prepared: what
// it names is deleted only when it belongs to an installation in that directory (a shortcut to a program there, an
// Uninstall entry whose location is that directory).

#include "engine/install_job.h"

// Deletes the common-desktop shortcuts named by an earlier installation's record in the job's folder (trimmed form).
void RemovePreviousShortcuts(const InstallJob& job);

// Deletes the Uninstall entry named by an earlier installation's record in the job's folder (backslash copy).
void RemovePreviousUninstallEntry(const InstallJob& job);

// Deletes HKLM ...\Uninstall\<name> and ...\Uninstall\<name>_is1 in the 32-bit view, each only when its
// InstallLocation (or Inno Setup's App Path) is dir.
void DeleteUninstallKeys(const wchar_t* name, const wchar_t* dir);
