#pragma once

// Writes uninstall.dat into dir (backslash separators) and logs it in the install log that the worker started.
// False when the record could not be written; the log then names the failure.
bool WriteUninstallRecord(const wchar_t* dir);
