// Removing, moving aside and putting in place one file or folder at exactly the path where the setup program wrote it.
//
// The folders involved (the install folder, the quick-launch folder) may be writable by users with fewer rights
// than the setup program and the uninstaller, so a file may have been swapped for a link, or a folder on its way for
// a link to somewhere else. Every removal and every move therefore acts on a handle: the object is opened without
// following a link at its own name, its real path is read from the handle and compared with the expected one, and
// only then is that same handle marked for deletion or renamed. A link is never followed and never used as a way in.
// Under Wine a link to a file shows no reparse point at all and opens as its target: only the comparison of real
// paths tells it apart, so that comparison is never skipped.
#pragma once

#include <windows.h>

#include "kit/handles.h"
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

// What stands at a path, as seen through a handle opened without following a link at its name.
enum class PlaceKind {
  Absent,  // nothing
  File,    // a file whose real path is the expected one
  Folder,  // a folder whose real path is the expected one
  Link,    // a link at the path or on the way to it (the real path is another): nothing may be done through it
  Failed,  // something that cannot be looked at (no access)
};
PlaceKind LookAtPlace(const wchar_t* path, const kit::WideText& expectedFinal);

// Moves the file at `path` (real path `expectedFinal`) to `destination` (a full path in a folder of the same volume
// that the caller owns, where nothing is yet) by renaming the handle it opened: one rename, never a copy.
// Removed means moved; LinkKept and Kept leave the object where it is.
RemoveOutcome MoveFileAside(const wchar_t* path, const kit::WideText& expectedFinal, const wchar_t* destination);

// Renames the file `source` (in a folder the caller owns) to `path`, where nothing may stand: the folder that takes
// it is opened first, its real path must be `expectedFolderFinal`, and it is held without delete sharing until the
// rename is done, so that it cannot be swapped for a link meanwhile. 0 when done, else the system error
// (ERROR_ALREADY_EXISTS when something is at path, ERROR_CANT_ACCESS_FILE when the folder is not the expected one).
DWORD PutFileInPlace(const wchar_t* source, const wchar_t* path, const kit::WideText& expectedFolderFinal);

// The folder opened so that nobody can rename or delete it while the handle lives, and only when it is a folder
// whose real path is `expectedFinal`; an empty handle otherwise (ERROR_CANT_ACCESS_FILE when it is not the expected
// folder, else the system error).
UniqueFile HoldFolder(const kit::WideText& folder, const kit::WideText& expectedFinal);
// The same hold of a folder wherever it really is (its path may pass through a link): its real path is given back in
// `final`. An empty handle when it is not a folder (ERROR_CANT_ACCESS_FILE) or cannot be opened.
UniqueFile HoldFolderWhereItIs(const kit::WideText& folder, kit::WideText& final);

// Makes the folder `name` (one component, no separator) inside the folder that `parent` holds, and holds the new one:
// it is made and opened in one step relative to that handle, so nothing on the way can be swapped in between. An
// empty handle otherwise (GetLastError: ERROR_ALREADY_EXISTS when something stands there).
UniqueFile MakeHeldFolder(HANDLE parent, const wchar_t* name);

// Makes the folder `path` (a full path without a trailing separator) inside its parent, whose real path must be
// `expectedParentFinal`. 0 when made, ERROR_ALREADY_EXISTS when something stands there, else the system error.
DWORD MakeFolderIn(const wchar_t* path, const kit::WideText& expectedParentFinal);
