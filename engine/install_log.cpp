#include "engine/install_log.h"

#include <string>

#include "kit/cp936.h"

namespace {
constexpr const char kLogPath[] = "C:\\Windows\\install.log";
}

InstallLog::InstallLog(Mode mode) : file_(std::fopen(kLogPath, mode == Mode::Truncate ? "w" : "a")) {}

InstallLog::~InstallLog() {
  if (file_) std::fclose(file_);
}

void InstallLog::Line(const char* text) {
  if (file_) std::fprintf(file_, "%s\n", text);
}

void InstallLog::Line(const char* prefix, unsigned long number) {
  if (file_) std::fprintf(file_, "%s%lu\n", prefix, number);
}

void InstallLog::Line(const char* prefix, const wchar_t* text) {
  if (file_) std::fprintf(file_, "%s%s\n", prefix, Narrow936(std::wstring(text)).c_str());
}
