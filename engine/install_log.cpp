/*
 * Writes text lines to one fixed log file held open for the object's lifetime; the failure methods
 * build their entries from the Line overloads, path first, then the reason.
 */
#include "engine/install_log.h"

#include <string>

#include "kit/cp936.h"

namespace {
constexpr const char kLogPath[] = "C:\\Windows\\install.log";
}

InstallLog::InstallLog(Mode mode) : m_pFile(std::fopen(kLogPath, mode == Mode::Truncate ? "w" : "a")) {}

InstallLog::~InstallLog() {
  // Closing flushes the buffered lines, so a temporary logger has handed over its entry by the end
  // of its statement.
  if (m_pFile) std::fclose(m_pFile);
}

void InstallLog::Line(const char* text) {
  if (m_pFile) std::fprintf(m_pFile, "%s\n", text);
}

void InstallLog::Line(const char* prefix, unsigned long number) {
  if (m_pFile) std::fprintf(m_pFile, "%s%lu\n", prefix, number);
}

void InstallLog::Line(const char* prefix, const wchar_t* text) {
  if (m_pFile) std::fprintf(m_pFile, "%s%s\n", prefix, Narrow936(std::wstring(text)).c_str());
}

void InstallLog::FileNotWritten(const wchar_t* path, const WriteOutcome& outcome) {
  Line("", path);
  switch (outcome.stage) {
    case WriteStage::Done:
      return;
    case WriteStage::Open:
      Line("open failed");
      break;
    case WriteStage::Write:
      Line("write failed");
      break;
    case WriteStage::Replace:
      Line("replace failed");
      break;
  }
  // Done has returned above, so only a failed stage gets a code: error 5 ends the entry with
  // "error code   5".
  Line("error code   ", static_cast<unsigned long>(outcome.error));
}

void InstallLog::LinkRefused(const wchar_t* path) {
  Line("", path);
  Line("link refused");
}
