// Whether two paths name the same folder, and whether a registry value or a shortcut names a program in a given
// folder. Both the setup program (what an earlier installation left) and the uninstaller (what this one wrote) use
// them to decide that something is theirs to remove: a doubtful answer is always "no", so what it names is kept.
#pragma once

#include "kit/text.h"

// The path with every trailing '\' or '/' cut.
kit::WideText WithoutTrailingSeparators(const kit::WideText& path);

// Both wide paths name the same file or folder: compared without regard to ASCII letter case, '/' taken as '\',
// trailing separators ignored. Other letters must match exactly, so a doubtful case counts as another path (and what
// it names is kept).
bool SamePath(const kit::WideText& a, const kit::WideText& b);

// The program a registry value or shortcut target names (a path, or a command line whose program is quoted) lies
// directly in `dir`.
bool PointsIntoFolder(const kit::WideText& value, const kit::WideText& dir);
