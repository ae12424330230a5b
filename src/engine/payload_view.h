// The payload's bytes read through a read-only view of the program's own file rather than through its loaded image.
//
// Under Wine a process that has read a large part of its image (the payload is most of it) pays for it at every
// process it starts later: the pages it touched stay in its address space, and every start of a program copies the
// page tables. A view of the file that is closed once the payload is written leaves nothing behind. Reading through
// LoadLibraryExW(own path, LOAD_LIBRARY_AS_DATAFILE) does not give such a view of a program's own file: the loader
// finds the module already loaded and hands back the image itself.
#pragma once

#include <windows.h>

#include "engine/file_offsets.h"
#include "kit/handles.h"

class PayloadView {
 public:
  // Opens the view; where the file cannot be opened or mapped, the bytes come from the image as before.
  PayloadView();
  PayloadView(const PayloadView&) = delete;
  PayloadView& operator=(const PayloadView&) = delete;

  struct Bytes {
    bool found;        // the resource exists
    const void* data;  // nullptr when it could not be read
    DWORD size;
  };
  // Resource (id, type) of this program. Safe to call from several threads once made.
  Bytes Find(WORD id, const wchar_t* type) const;
  // True when the bytes come from the view of the file (false: from the image).
  bool ReadsFile() const { return static_cast<bool>(m_view); }

  // Closes the view at once, as the destructor does: Find reads the image again afterwards.
  void Close();

 private:
  UniqueFileView m_view;
  UniqueHandle m_mapping;
  UniqueFile m_file;
  ULONGLONG m_nFileSize = 0;
  SectionPlace m_resources = {};  // where the image's resources lie in the file
};
