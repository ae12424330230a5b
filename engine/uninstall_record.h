#pragma once

#include "engine/install_job.h"

// Writes uninstall.dat into the job's folder (backslash copy) and logs it in the install log that the worker started.
// False when the record could not be written; the log then names the failure.
bool WriteUninstallRecord(const InstallJob& job);
