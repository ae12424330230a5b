#pragma once

#include "engine/install_job.h"

// uninstall.dat is staged and committed with the payload (engine/install_payload.h). This logs it, at the place in the
// install log where the record has always been logged: its path in the job's folder (backslash copy) and "create
// file succeed". An earlier record has always been gone by then (the stale-entry pass names it), so the line that
// said one was there is not written.
void LogUninstallRecord(const InstallJob& job);
