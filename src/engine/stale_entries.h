// Which files an earlier installation's stale folders (the DeleteList's folders) lose on a later run.
//
// Nothing the product did not write is deleted: where the earlier installation left its file list, a file in such a
// folder goes only when that list, the payload or the DeleteList's own file entries name it; everything else there
// (a user's saves, settings, logs) stays, and so does its folder. An earlier installation without a list (made before
// the list existed, or by Inno Setup) cannot tell its files from others and keeps the old rule: its folders' files go.
#pragma once

#include "kit/list.h"
#include "kit/text.h"

#include "setup/setup_config.h"

// The names a stale folder's file may have to go: the earlier list's paths, the payload's entries and the
// DeleteList's file entries, all relative with '\' (a leading '/' dropped).
kit::List<kit::Text> StaleFileNames(const SetupConfig& config, const kit::List<kit::Text>& earlierList);

// Both relative paths name the same file: '/' is '\', ASCII letters compare without case, every other character
// (double-byte ones as a whole, their trail bytes never folded) must match exactly.
bool SameRelativePath(const char* a, const char* b);

// The file `relative` ('\' form) in a stale folder goes.
bool StaleFileGoes(const char* relative, bool haveEarlierList, const kit::List<kit::Text>& names);
