// C:\Windows\install.log: the diagnostic log of the latest installation, code page 936 text with CR LF endings.
#pragma once

#include <windows.h>

#include <cstddef>

#include "engine/file_ops.h"
#include "kit/handles.h"

class InstallLog {
 public:
  enum class Mode { Truncate, Append };
  explicit InstallLog(Mode mode);
  ~InstallLog();
  InstallLog(const InstallLog&) = delete;
  InstallLog& operator=(const InstallLog&) = delete;

  // Writes one line; "\n" becomes CR LF on disk. A log that could not be opened silently receives nothing.
  void Line(const char* text);
  void Line(const char* prefix, unsigned long number);
  void Line(const char* prefix, const wchar_t* text);

  // A file the installation could not write: its path on a line of its own, then what failed ("open failed",
  // "write failed" or "replace failed") and the "error code   " line with the system error.
  void FileNotWritten(const wchar_t* path, const WriteOutcome& outcome);
  // A file not written because its path passes through a link below the install folder: the path, "link refused".
  void LinkRefused(const wchar_t* path);

 private:
  void Write(const char* text, std::size_t length);

  UniqueFile m_file;
};
