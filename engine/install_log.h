// C:\Windows\install.log: the diagnostic log of the latest installation, code page 936 text with CR LF endings.
#pragma once

#include <cstdio>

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

 private:
  std::FILE* m_pFile;
};
