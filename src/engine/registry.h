#pragma once

#include <windows.h>

#include "kit/text.h"

#include "engine/install_job.h"

// Creates or opens root\subkey in the 32-bit view and sets one REG_SZ value, logging it. True when the value was
// written; a failure is logged with its system error. Root names: "HKCR", "HKCU", "HKLM", "HKU", "HKCC"; anything
// else means HKEY_LOCAL_MACHINE.
bool SetRegistryString(const char* rootName, const wchar_t* subkey, const wchar_t* valueName, const wchar_t* text);

// Writes the product's entry in the list of installed programs, the vendor key and, when chosen, the start-up
// value (when the job's options choose it), for the job's folder in its final form, then the values deployment tools
// read (EstimatedSize from the job's bytes). False when a value could not be written; the others are written all the
// same.
bool RegisterProduct(const InstallJob& job);

// A REG_SZ value of at most MAX_PATH characters; false for anything else (absent, another type, longer).
bool ReadPathValue(HKEY key, const wchar_t* name, kit::WideText& text);
