#include "engine/install_log.h"

#include <cstring>

#include "kit/cp936.h"
#include "kit/text.h"

namespace {
constexpr const wchar_t kLogPath[] = L"C:\\Windows\\install.log";
constexpr std::size_t kTextBytes = 1024;  // a path, or a message line; longer text is converted on the heap

// The log as the C runtime's text mode wrote it: "w" made it anew, "a" kept it and wrote at its end.
HANDLE OpenLog(InstallLog::Mode mode) {
  const bool fresh = mode == InstallLog::Mode::Truncate;
  return CreateFileW(kLogPath, fresh ? GENERIC_WRITE : FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     fresh ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}
}  // namespace

InstallLog::InstallLog(Mode mode) : m_file(OpenLog(mode)) {}

InstallLog::~InstallLog() = default;

void InstallLog::Write(const char* text, std::size_t length) {
  // Text mode: every "\n" reaches the file as CR LF.
  std::size_t start = 0;
  for (std::size_t i = 0; i <= length; ++i) {
    if (i < length && text[i] != '\n') continue;
    DWORD written = 0;
    if (i > start) WriteFile(m_file.get(), text + start, static_cast<DWORD>(i - start), &written, nullptr);
    if (i < length) WriteFile(m_file.get(), "\r\n", 2, &written, nullptr);
    start = i + 1;
  }
}

void InstallLog::Line(const char* text) {
  if (!m_file) return;
  Write(text, std::strlen(text));
  Write("\n", 1);
}

void InstallLog::Line(const char* prefix, unsigned long number) {
  if (!m_file) return;
  Write(prefix, std::strlen(prefix));
  Line(kit::Decimal<char>(number).c_str());
}

void InstallLog::Line(const char* prefix, const wchar_t* text) {
  if (!m_file) return;
  Write(prefix, std::strlen(prefix));
  // Best-fit forms allowed, as the log always converted; a text beyond the buffer is converted on the heap.
  const int needed = WideCharToMultiByte(kCodePage936, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed > 1) {
    char local[kTextBytes];
    char* narrow = static_cast<std::size_t>(needed) <= sizeof local
                       ? local
                       : static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(needed)));
    if (narrow != nullptr && WideCharToMultiByte(kCodePage936, 0, text, -1, narrow, needed, nullptr, nullptr) > 0) {
      Write(narrow, static_cast<std::size_t>(needed - 1));
    }
    if (narrow != nullptr && narrow != local) HeapFree(GetProcessHeap(), 0, narrow);
  }
  Write("\n", 1);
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
    case WriteStage::Link:
      Line("link refused");
      return;
  }
  Line("error code   ", static_cast<unsigned long>(outcome.error));
}

void InstallLog::LinkRefused(const wchar_t* path) {
  Line("", path);
  Line("link refused");
}
