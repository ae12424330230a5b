#pragma once

#include <windows.h>

#include "engine/install_job.h"
#include "kit/handles.h"

// This program's own job: config g_Setup, its payload's sizes measured once from the resources, the forms widened.
InstallJob MakeInstallJob(const char* chosenDir, InstallOptions options);

// The background installation, start to finish, in one fixed order of named steps, each given the job. Never touches
// a window; its reports are InstallFailures, complete before InstallDone is set as its very last action.
void InstallWorker(const InstallJob& job);

// Runs InstallWorker(job) on a thread of its own and then tells job.whenDone. The job must stay until the worker has
// ended. Null when the thread could not be started (nothing has been done then).
UniqueHandle StartInstall(const InstallJob& job);
