#include "engine/previous_record.h"

#include <cstring>

#include "kit/cp936_text.h"

namespace {

void CopyField(char* out, std::size_t width, const std::uint8_t* bytes, std::size_t size, std::size_t offset) {
  std::memset(out, 0, width + 1);
  for (std::size_t i = 0; i < width && offset + i < size; ++i) {
    if (bytes[offset + i] == 0) break;
    out[i] = static_cast<char>(bytes[offset + i]);
  }
}

}  // namespace

PreviousRecord ParsePreviousRecord(const std::uint8_t* bytes, std::size_t size) {
  PreviousRecord record;
  if (bytes == nullptr) size = 0;
  CopyField(record.shortcutField, 64, bytes, size, 0);
  CopyField(record.nameField, 128, bytes, size, 64);
  return record;
}

bool FirstFieldNamesShortcut(const char* field) { return field[0] != '\0' && std::strncmp(field, "Inno", 4) != 0; }

bool FieldNamesSingleItem(const char* field) {
  constexpr std::size_t cap = 129;
  return field[0] != '\0' && cp936::FindChar(field, cap, '\\') == cp936::npos &&
         cp936::FindChar(field, cap, '/') == cp936::npos;
}
