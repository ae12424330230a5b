// The installation's file list: uninstall.lst beside uninstall.dat, naming every file an installation wrote, so that
// a later run of the setup program and the uninstaller remove what earlier versions of the product wrote and nothing
// a user put there.
//
// The file is code page 936 text: the line "VeloraFiles 1", then one path per line relative to the install folder,
// '\' separated, every line ended by CR LF. It lies in a folder that users with fewer rights may be able to write,
// and its readers run elevated, so nothing in it is trusted: a line that is not a plain relative path below the
// folder is ignored, and a file that does not start with the header line, or is larger than kFileListMaxBytes, is no
// list at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include "kit/list.h"
#include "kit/text.h"

constexpr char kFileListName[] = "uninstall.lst";
constexpr char kFileListHeader[] = "VeloraFiles 1";
// The payload's list is a few kilobytes; a file much larger was not written by the setup program, and reading it
// whole must stay cheap.
constexpr std::size_t kFileListMaxBytes = 256 * 1024;
// A path the setup program can write: at most 259 bytes below the folder.
constexpr std::size_t kListedPathMaxBytes = 259;

// The line (`length` bytes, no line end) is a path below the folder that the list may name: 1 to 259 bytes of
// valid code page 936 text, components separated by single '\' (never a trail byte), no leading or trailing
// separator, no empty, "." or ".." component, no component ending in '.' or a blank or naming a device (CON, NUL,
// COM1...), and no ':', '/', '*', '?', '"', '<', '>', '|' or control character anywhere.
bool IsListablePath(const char* line, std::size_t length);

// The list's bytes for these paths, in their order: '/' in a path becomes '\'; a path that IsListablePath would
// refuse after that is left out, so the list never holds a line its readers ignore.
kit::Text BuildFileList(const kit::List<kit::Text>& paths);

// Reads a list's bytes into `paths` (cleared first): every usable line, in file order, duplicates kept. Lines end at
// LF, one CR before it is dropped; a last line without its line end may have been cut short and is ignored. False,
// with `paths` empty, when the bytes are no list: null, more than kFileListMaxBytes, or not starting with the
// header line and its line end.
bool ParseFileList(const std::uint8_t* bytes, std::size_t size, kit::List<kit::Text>& paths);
