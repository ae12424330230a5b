#pragma once

// Writes uninstall.dat into dir (backslash separators) and starts a fresh install log.
void WriteUninstallRecord(const wchar_t* dir);
