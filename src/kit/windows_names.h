// Names that Windows does not keep as they are written, shared by every rule that judges a file or folder name.
#pragma once

#include <cstddef>
#include <cstring>

namespace kit {

// Windows opens these devices whatever folder a path names them in, and with any extension: "C:\x\nul.txt" is the
// NUL device. What counts is the part of the name before its first '.', without trailing blanks.
inline bool IsDeviceName(const char* name, std::size_t length) {
  static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3",   "COM4",
                                         "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2",   "LPT3",
                                         "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$"};
  std::size_t base = 0;
  while (base < length && name[base] != '.') ++base;
  while (base > 0 && name[base - 1] == ' ') --base;
  for (const char* device : kDevices) {
    const std::size_t n = std::strlen(device);
    if (n != base) continue;
    std::size_t i = 0;
    while (i < n && (name[i] >= 'a' && name[i] <= 'z' ? name[i] - 'a' + 'A' : name[i]) == device[i]) ++i;
    if (i == n) return true;
  }
  return false;
}

// A name (one path component, not empty) that the file system keeps as written: Windows drops a trailing dot or
// blank, so such a file or folder would be made under another name ("." and ".." end with a dot as well), and a
// device name is no file at all.
inline bool IsKeptName(const char* name, std::size_t length) {
  if (length == 0) return false;
  const char last = name[length - 1];
  return last != '.' && last != ' ' && !IsDeviceName(name, length);
}

}  // namespace kit
