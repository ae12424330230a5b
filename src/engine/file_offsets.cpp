#include "engine/file_offsets.h"

bool FileOffsetOf(const SectionPlace* sections, int count, std::uint32_t rva, std::uint32_t size,
                  std::uint64_t fileSize, std::uint64_t* offset) {
  const std::uint64_t first = rva;
  const std::uint64_t end = first + size;
  for (int i = 0; i < count; ++i) {
    const SectionPlace& section = sections[i];
    const std::uint64_t start = section.rva;
    const std::uint64_t inMemory = section.virtualSize > section.rawSize ? section.rawSize : section.virtualSize;
    // A section with virtualSize 0 (some linkers leave it so) maps its raw bytes.
    const std::uint64_t mapped = section.virtualSize == 0 ? section.rawSize : inMemory;
    if (first < start || end > start + mapped) continue;
    const std::uint64_t at = section.fileOffset + (first - start);
    if (at + size > fileSize) return false;
    *offset = at;
    return true;
  }
  return false;
}
