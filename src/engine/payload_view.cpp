#include "engine/payload_view.h"

namespace {

// The section that holds the image's resources, as its header places it in the image and in the file; all zero when
// the headers do not read as a PE image with resources.
SectionPlace ResourceSection(const BYTE* base) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return {};
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_RESOURCE) {
    return {};
  }
  const DWORD resources = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress;
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
    const DWORD start = section[i].VirtualAddress;
    if (resources >= start && resources - start < section[i].Misc.VirtualSize) {
      return {start, section[i].Misc.VirtualSize, section[i].PointerToRawData, section[i].SizeOfRawData};
    }
  }
  return {};
}

}  // namespace

PayloadView::PayloadView() {
  wchar_t own[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;  // a cut path could name another file
  m_file.reset(CreateFileW(own, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size = {};
  if (!m_file || !GetFileSizeEx(m_file.get(), &size)) return;
  m_mapping.reset(CreateFileMappingW(m_file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!m_mapping) return;
  m_view.reset(MapViewOfFile(m_mapping.get(), FILE_MAP_READ, 0, 0, 0));
  m_nFileSize = static_cast<ULONGLONG>(size.QuadPart);
  m_resources = ResourceSection(reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr)));
}

PayloadView::Bytes PayloadView::Find(WORD id, const wchar_t* type) const {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
  if (found == nullptr) return {false, nullptr, 0};
  const DWORD size = SizeofResource(nullptr, found);
  HGLOBAL loaded = LoadResource(nullptr, found);
  // Only the address: the image's pages of the data are never read.
  const BYTE* inImage = static_cast<const BYTE*>(loaded ? LockResource(loaded) : nullptr);
  if (inImage == nullptr) return {true, nullptr, size};
  const BYTE* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
  std::uint64_t offset = 0;
  if (m_view && inImage >= base &&
      FileOffsetOf(&m_resources, 1, static_cast<std::uint32_t>(inImage - base), size, m_nFileSize, &offset)) {
    return {true, static_cast<const BYTE*>(m_view.get()) + offset, size};
  }
  return {true, inImage, size};
}

void PayloadView::Close() {
  m_view.reset();
  m_mapping.reset();
  m_file.reset();
  m_nFileSize = 0;
}
