// Where bytes of a program image lie in its file: the image's sections say which part of the file each one maps.
// Plain C++, without <windows.h>.
#pragma once

#include <cstdint>

// One section as its header describes it: where it is in the image (rva, virtualSize) and in the file (fileOffset,
// rawSize).
struct SectionPlace {
  std::uint32_t rva;
  std::uint32_t virtualSize;
  std::uint32_t fileOffset;
  std::uint32_t rawSize;
};

// The file offset of the image bytes [rva, rva + size): true when they lie wholly within the file bytes of one
// section and within fileSize. Bytes a section has only in memory (beyond its raw size) are not in the file.
bool FileOffsetOf(const SectionPlace* sections, int count, std::uint32_t rva, std::uint32_t size,
                  std::uint64_t fileSize, std::uint64_t* offset);
