// Reading and writing the installation's file list (engine/file_list.h) in an install folder.
#pragma once

#include <windows.h>

#include "kit/list.h"
#include "kit/text.h"

#include "engine/file_ops.h"

// The full path of the list in `dir` (long form, '\' separators; a drive root keeps its one separator).
kit::WideText FileListPath(const kit::WideText& dir);

// Reads the list in `dir` into `paths` (cleared first). False when there is none, it cannot be read, or it is no
// list (ParseFileList); the caller then knows nothing about what earlier installations wrote. Only a plain file is
// read (no folder, no device), and never more than the list's size bound and one byte.
bool ReadFileList(const kit::WideText& dir, kit::List<kit::Text>& paths);

// Writes the list of `paths` to `dir` through a new file that takes the list's place once it holds every byte
// (WriteFileReplacing): an earlier list stays whole when the write fails, and a link at its name is replaced,
// never written through.
WriteOutcome WriteFileList(const kit::WideText& dir, const kit::List<kit::Text>& paths);
