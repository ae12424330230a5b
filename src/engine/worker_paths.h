// The forms of the install directory while the worker runs, and the paths and command lines built from it.
//
// Entry form: as the entry or the wizard left it. Worker form: '/' separators, always ending with '/'; every list
// path and post-extraction command is built from it. Final form: '\' separators, no trailing '\'.
#pragma once

#include <cstddef>
#include "kit/list.h"
#include "kit/text.h"

#include "setup/setup_config.h"

// Cuts trailing blanks, from the last character down to the second; the first character always stays.
void CutTrailingBlanks(char (&dir)[kPathBytes]);

// Turns `dir` into worker form and writes the backslash copy: the same text with '\' separators and nothing
// appended. If '/' cannot be appended within 259 bytes, `dir` is left without it; no list path fits then anyway.
void MakeWorkerForm(char (&dir)[kPathBytes], char (&backslashCopy)[kPathBytes]);

// Turns `dir` into final form: '\' separators and no trailing '\'.
void MakeFinalForm(char (&dir)[kPathBytes]);

// out = dir + tail, when that fits in 259 bytes; false (out emptied) when it does not.
bool JoinPath(char* out, std::size_t cap, const char* dir, const char* tail);

// A list entry with a leading '/' names the same thing without it.
const char* WithoutLeadingSlash(const char* entry);

// A delete-list entry whose last character is '/' names a folder.
bool NamesFolder(const char* entry);

// The byte length of the longest of `count` slots (each read up to its terminator, at most 259 bytes).
std::size_t LongestEntryBytes(const NameSlot* slots, int count);

// Where each component of a relative path ends: "config/skin/a.png" gives 6, 11 and 17, so that every folder on the
// way and the file itself can be looked at in turn. Both separators count; a trail byte is never one, and empty
// components are skipped.
kit::List<std::size_t> ComponentEnds(const char* relative);

// The text with every '/' turned into '\' (trail bytes untouched): paths as the log and Windows show them.
kit::Text BackslashForm(const char* path);

// A command line whose program path is quoted, so that a blank in the install directory cannot make Windows run
// another program first: '"' dir program '"' followed by the rest of the entry from its first blank.
bool BuildInstalledCommand(char* out, std::size_t cap, const char* dir, const char* entry);

// The icon tool: "<dir>\ZEDurir[64].exe" -install_icon_animation <shortcut name>, in a 310-byte buffer.
constexpr std::size_t kIconToolCommandBytes = 310;
bool BuildIconToolCommand(char (&out)[kIconToolCommandBytes], const char* finalDir, const char* shortcutName,
                          bool use64BitTool);

// The report program: "<copy path>" <args>, in a 260-byte buffer.
bool BuildReportCommand(char (&out)[kPathBytes], const char* programPath, const char* args);
