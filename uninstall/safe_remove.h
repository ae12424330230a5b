// Removing one file or one empty folder at exactly the path where the setup program wrote it.
//
// The folders involved (the install folder, the quick-launch folder) may be writable by users with fewer rights
// than the uninstaller, so a file may have been swapped for a link, or a folder on its way for a link to somewhere
// else. Every removal therefore acts on a handle: the object is opened without following a link at its own name,
// its real path is read from the handle and compared with the expected one, and only then is that same handle
// marked for deletion. A link is never followed and never used as a way in.
#pragma once

#include <windows.h>

#include "kit/text.h"

enum class RemoveOutcome {
  Removed,      // the object is gone
  Absent,       // there was nothing at the path
  Kept,         // an object that is not ours (a folder where a file was, a folder that is not empty)
  LinkRemoved,  // a link stood where a file of ours was: the link itself was removed, its target untouched
  LinkKept,     // a link stands at the path or on the way to it: left in place, nothing followed
  Failed,       // ours, but it could not be removed (in use, no access)
};

enum class ItemKind { File, EmptyFolder };

// The real path of an existing folder as the system resolves it ("\\?\C:\..." form), empty when it cannot be read.
kit::WideText FinalPathOf(const wchar_t* path);

// Removes the object at `path` (a full path) when it is of `kind` and its real path equals `expectedFinal`, the
// real path of its folder (FinalPathOf) followed by '\' and its name(s) as the setup program wrote them.
RemoveOutcome RemoveItem(const wchar_t* path, const kit::WideText& expectedFinal, ItemKind kind);
