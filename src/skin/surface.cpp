/*
 * Draws the skin off-screen and gets its pictures from the PNG resources. A surface is composed in
 * memory, then PaintSurfaceToWindow copies it to the window, opaque or keyed on white.
 * LoadPngResource asks the innermost open store first and decodes directly when there is none or
 * it has no image to give. Open stores are chained through the plain global g_pOpenStore, so they
 * must close in the reverse order of opening. DecodeAhead fills a store from a second thread; Find
 * waits for that thread before it reads the entries, which therefore need no lock.
 */
#include "skin/surface.h"

#include <objidl.h>

#include <cstring>
#include <cwchar>

#include "kit/window.h"
#include "skin/keyboard.h"
#include "skin/skin_math.h"

bool MemorySurface::Create(HDC reference, int w, int h) {
  Reset();
  m_dc.reset(CreateCompatibleDC(nullptr));
  if (!m_dc) return false;
  // Made from `reference`, not from m_dc: a new memory DC holds a monochrome bitmap, and a bitmap
  // compatible with it would be monochrome too. A size below 1 is raised to 1 for the bitmap
  // alone; Width() and Height() still give what was passed.
  m_bitmap.reset(CreateCompatibleBitmap(reference, w > 0 ? w : 1, h > 0 ? h : 1));
  if (!m_bitmap) {
    Reset();
    return false;
  }
  m_selection = SelectionScope(m_dc.get(), m_bitmap.get());
  m_nWidth = w;
  m_nHeight = h;
  return true;
}

bool MemorySurface::CreateFor(HWND window, int w, int h) {
  const WindowDC dc(window);
  return Create(dc.get(), w, h);
}

void MemorySurface::Reset() {
  // The bitmap is deselected before either is deleted.
  m_selection.reset();
  m_bitmap.reset();
  m_dc.reset();
  m_nWidth = m_nHeight = 0;
}

void MemorySurface::Fill(int x, int y, int w, int h, COLORREF colour) {
  if (!m_dc) return;
  const RECT rect = {x, y, x + w, y + h};
  const COLORREF old = SetBkColor(m_dc.get(), colour);
  // With no characters to draw, ETO_OPAQUE just fills the rectangle with the background colour, so
  // no brush is needed.
  ExtTextOutW(m_dc.get(), 0, 0, ETO_OPAQUE, &rect, L"", 0, nullptr);
  SetBkColor(m_dc.get(), old);
}

void MemorySurface::PaintOpaque(HDC dc) const {
  if (m_dc) BitBlt(dc, 0, 0, m_nWidth, m_nHeight, m_dc.get(), 0, 0, SRCCOPY);
}

void MemorySurface::PaintKeyed(HDC dc) const {
  if (m_dc) GdiTransparentBlt(dc, 0, 0, m_nWidth, m_nHeight, m_dc.get(), 0, 0, m_nWidth, m_nHeight, kSkinWhite);
}

namespace {

DecodedSkinImages* g_pOpenStore = nullptr;

// False means the resource is missing or could not be copied to memory; a failed decoding still
// gives true with an empty image, so callers must test the image itself.
bool DecodeResource(kit::CImage* image, int id) {
  image->Destroy();
  HMODULE module = kit::ModuleInstance();
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(module, found);
  if (bytes == nullptr) return false;

  UniqueGlobal block(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size));
  if (!block) return false;
  void* target = GlobalLock(block.get());
  if (target == nullptr) return false;
  std::memcpy(target, bytes, size);
  GlobalUnlock(block.get());

  ComPtr<IStream> stream;
  if (FAILED(kit::CreateStreamOnHGlobal(block.get(), TRUE, stream.put())) || !stream) {
    return true;  // found and loaded; the image stays empty
  }
  block.release();  // the stream frees it with itself
  image->Load(stream.get());
  return true;
}

}  // namespace

DecodedSkinImages::DecodedSkinImages() : m_pOuter(g_pOpenStore) { g_pOpenStore = this; }

DecodedSkinImages::~DecodedSkinImages() {
  // The thread writes into this object's entries, so it must have ended before they are destroyed.
  WaitForDecodeAhead();
  g_pOpenStore = m_pOuter;
}

void DecodedSkinImages::Decode(std::initializer_list<int> ids) {
  for (int id : ids) Find(id);
}

void DecodedSkinImages::DecodeAhead(std::initializer_list<int> ids) {
  WaitForDecodeAhead();
  m_nAhead = 0;
  // The ids are copied into the store because the caller's list may be gone while the thread still
  // runs.
  for (int id : ids) {
    if (m_nAhead == kCapacity) break;
    m_aheadIds[m_nAhead++] = id;
  }
  DWORD threadId = 0;
  m_ahead.reset(CreateThread(nullptr, 0, DecodeAheadThread, this, 0, &threadId));
  if (!m_ahead) DecodeAheadThread(this);
}

DWORD WINAPI DecodedSkinImages::DecodeAheadThread(LPVOID store) {
  auto* self = static_cast<DecodedSkinImages*>(store);
  for (int i = 0; i < self->m_nAhead; ++i) self->FindOrDecode(self->m_aheadIds[i]);
  return 0;
}

// Only the threads that started the decoding and read the store come here, never the decoding thread itself: it
// decodes through FindOrDecode.
void DecodedSkinImages::WaitForDecodeAhead() {
  if (!m_ahead) return;
  WaitForSingleObject(m_ahead.get(), INFINITE);
  m_ahead.reset();
}

const kit::CImage* DecodedSkinImages::Find(int id) {
  WaitForDecodeAhead();
  return FindOrDecode(id);
}

const kit::CImage* DecodedSkinImages::FindOrDecode(int id) {
  for (int i = 0; i < m_nCount; ++i) {
    if (m_entries[i].id == id) return &m_entries[i].image;
  }
  if (m_nCount == kCapacity) return nullptr;
  Entry& entry = m_entries[m_nCount];
  // Decodes straight into the next free slot. The id and the count are set only on success, so a
  // failed id takes no slot and is tried again at the next request.
  if (!DecodeResource(&entry.image, id) || entry.image.IsNull()) {
    entry.image.Destroy();
    return nullptr;
  }
  entry.id = id;
  ++m_nCount;
  return &entry.image;
}

bool LoadPngResource(kit::CImage* image, int id) {
  if (image == nullptr) return false;
  if (g_pOpenStore != nullptr) {
    if (const kit::CImage* held = g_pOpenStore->Find(id)) {
      image->CopyFrom(*held);
      return true;
    }
  }
  return DecodeResource(image, id);
}

void PremultiplyAlpha(kit::CImage& image) {
  if (image.IsNull() || image.GetBPP() != 32) return;
  PremultiplyPixels(static_cast<std::uint8_t*>(image.GetBits()), image.GetWidth(), image.GetHeight(), image.GetPitch());
}

UniqueFont CreateSkinFont(int height, bool underline) {
  // The minus sign makes CreateFontW take the height as that of the characters, not of the whole
  // line cell.
  return UniqueFont(CreateFontW(-height, 0, 0, 0, FW_DONTCARE, FALSE, underline ? TRUE : FALSE, FALSE, ANSI_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"微软雅黑"));
}

void DrawSkinText(HDC dc, int x, int y, const wchar_t* text, int height, COLORREF colour) {
  const UniqueFont font = CreateSkinFont(height);
  // Declared after the font, so it goes first: the font is out of the DC again before it is
  // deleted.
  const SelectionScope selected(dc, font.get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  TextOutW(dc, x, y, text, static_cast<int>(std::wcslen(text)));
}

void PaintSurfaceToWindow(HWND window, const MemorySurface& surface, bool keyed, bool inPaint, const RECT* focusMark) {
  PAINTSTRUCT ps;
  if (inPaint) BeginPaint(window, &ps);
  {
    const WindowDC dc(window);
    if (keyed) {
      surface.PaintKeyed(dc.get());
    } else {
      surface.PaintOpaque(dc.get());
    }
    if (focusMark != nullptr) DrawFocusMark(dc.get(), *focusMark);
  }
  if (inPaint) EndPaint(window, &ps);
}
