// The check library of the C++ Wine tests: console programs that print one line per failed check, a line per skipped
// part, and a closing "N passed, M failed" line, and end with exit code 1 on any failure. A check never stops the
// program: everything that can be tried is tried, and the runner shows the whole list.
//
//   check::Group("FreeSpaceMiB");              names the checks that follow in the failure lines
//   CHECK(FreeSpaceMiB(L"") == 0.0f);
//   CHECK_THAT(found, "C: " + Utf8(text));     the same, with a detail printed on failure
//   check::Skip("no small drives");
//   return check::Summary();
#pragma once

#include <cstdio>
#include <string>

namespace check {

struct Tally {
  int passed = 0;
  int failed = 0;
  const char* group = "";
};

inline Tally& Counts() {
  static Tally tally;
  return tally;
}

inline void Group(const char* name) { Counts().group = name; }

// Counts the check; prints it when it failed. Returns ok, so that a failed precondition can end a test early.
inline bool That(bool ok, const char* what, const char* file, int line, const std::string& detail = std::string()) {
  Tally& tally = Counts();
  if (ok) {
    ++tally.passed;
    return true;
  }
  ++tally.failed;
  std::printf("FAIL [%s] %s:%d: %s%s%s\n", tally.group, file, line, what, detail.empty() ? "" : " -- ", detail.c_str());
  std::fflush(stdout);
  return false;
}

inline void Skip(const char* why) {
  std::printf("SKIP [%s]: %s\n", Counts().group, why);
  std::fflush(stdout);
}

// Prints the closing line; the program's exit code.
inline int Summary() {
  const Tally& tally = Counts();
  std::printf("%d passed, %d failed\n", tally.passed, tally.failed);
  return tally.failed == 0 ? 0 : 1;
}

}  // namespace check

#define CHECK(condition) ::check::That((condition), #condition, __FILE__, __LINE__)
#define CHECK_THAT(condition, detail) ::check::That((condition), #condition, __FILE__, __LINE__, (detail))
