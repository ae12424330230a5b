// Reading the two names that an earlier installation's record file leaves in the install directory.
//
// Offset 0, 64 bytes: our shortcut file name, or Inno Setup's identification text ("Inno..."). Offset 64,
// 128 bytes: our product name, or Inno Setup's application id. Each field ends at its first NUL or at its end;
// bytes the file does not have count as NUL.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kPreviousRecordBytes = 192;

struct PreviousRecord {
  char shortcutField[64 + 1];
  char nameField[128 + 1];
};

PreviousRecord ParsePreviousRecord(const std::uint8_t* bytes, std::size_t size);

// The first field names a shortcut file unless it is empty or Inno Setup's identification text.
bool FirstFieldNamesShortcut(const char* field);

// A field is used only when it names one file or one key: not empty, and no '\' or '/' in it (trail bytes of
// double-byte characters are not separators).
bool FieldNamesSingleItem(const char* field);
