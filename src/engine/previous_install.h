#pragma once

// The record of an earlier installation is read from the install directory, which its user may have prepared: what
// it names is deleted only when it belongs to an installation in that directory (a shortcut to a program there, an
// Uninstall entry whose location is that directory).

#include "engine/install_job.h"

#include "engine/previous_record.h"
#include "kit/text.h"

// The earlier installation's record in the job's folder, read before the new one takes its place: its traces go only
// once the new installation's files are all in place, so a run that puts everything back leaves them too.
struct PreviousTraces {
  bool found = false;
  PreviousRecord record = {};
  kit::WideText trimmedDir;      // the folder as the record was looked for: shortcut targets are matched with it
  kit::WideText backslashDir;    // the backslash copy: the Uninstall entry's location is matched with it
  const char* displayName = "";  // the job's configuration's, for the shortcut folders
};
PreviousTraces ReadPreviousTraces(const InstallJob& job);

// Deletes the common-desktop shortcuts named by the earlier installation's record.
void RemovePreviousShortcuts(const PreviousTraces& earlier);

// Deletes the Uninstall entry named by the earlier installation's record.
void RemovePreviousUninstallEntry(const PreviousTraces& earlier);

// Deletes HKLM ...\Uninstall\<name> and ...\Uninstall\<name>_is1 in the 32-bit view, each only when its
// InstallLocation (or Inno Setup's App Path) is dir.
void DeleteUninstallKeys(const wchar_t* name, const wchar_t* dir);
