// Whether two paths name the same folder, and whether a registry value or a shortcut names a program in a given
// folder. Both the setup program (what an earlier installation left) and the uninstaller (what this one wrote) use
// them to decide that something is theirs to remove: a doubtful answer is always "no", so what it names is kept.
#pragma once

#include <string>

// The path with every trailing '\' or '/' cut.
std::wstring WithoutTrailingSeparators(const std::wstring& path);

// Both wide paths name the same file or folder: compared without regard to ASCII letter case, '/' taken as '\',
// trailing separators ignored. Other letters must match exactly, so a doubtful case counts as another path (and what
// it names is kept).
bool SamePath(const std::wstring& a, const std::wstring& b);

// The program a registry value or shortcut target names (a path, or a command line whose program is quoted) lies
// directly in `dir`.
bool PointsIntoFolder(const std::wstring& value, const std::wstring& dir);
