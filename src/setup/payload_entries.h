// The payload destinations as the program compiles them in, counted from the one list (setup/payload_entries.inc).
#pragma once

struct PayloadEntry {
  const char* name;  // relative to the install folder, '/' between folders
};

inline constexpr PayloadEntry kPayloadEntries[] = {
#include "setup/payload_entries.inc"
};
constexpr int kPayloadCount = static_cast<int>(sizeof kPayloadEntries / sizeof kPayloadEntries[0]);
