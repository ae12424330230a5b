#include "skin/surface.h"

#include <objidl.h>

#include <cstring>
#include <cwchar>

#include "kit/window.h"
#include "skin/skin_math.h"

bool MemorySurface::Create(HDC reference, int w, int h) {
  Release();
  m_dc = CreateCompatibleDC(nullptr);
  if (m_dc == nullptr) return false;
  m_bitmap = CreateCompatibleBitmap(reference, w > 0 ? w : 1, h > 0 ? h : 1);
  if (m_bitmap == nullptr) {
    Release();
    return false;
  }
  m_old = SelectObject(m_dc, m_bitmap);
  m_width = w;
  m_height = h;
  return true;
}

bool MemorySurface::CreateFor(HWND window, int w, int h) {
  HDC dc = GetDC(window);
  const bool ok = Create(dc, w, h);
  ReleaseDC(window, dc);
  return ok;
}

void MemorySurface::Release() {
  // The bitmap is deselected before either is deleted.
  if (m_dc && m_old) SelectObject(m_dc, m_old);
  if (m_bitmap) DeleteObject(m_bitmap);
  if (m_dc) DeleteDC(m_dc);
  m_dc = nullptr;
  m_bitmap = nullptr;
  m_old = nullptr;
  m_width = m_height = 0;
}

void MemorySurface::Fill(int x, int y, int w, int h, COLORREF colour) {
  if (!m_dc) return;
  const RECT rect = {x, y, x + w, y + h};
  const COLORREF old = SetBkColor(m_dc, colour);
  ExtTextOutW(m_dc, 0, 0, ETO_OPAQUE, &rect, L"", 0, nullptr);
  SetBkColor(m_dc, old);
}

void MemorySurface::PaintOpaque(HDC dc) const {
  if (m_dc) BitBlt(dc, 0, 0, m_width, m_height, m_dc, 0, 0, SRCCOPY);
}

void MemorySurface::PaintKeyed(HDC dc) const {
  if (m_dc) TransparentBlt(dc, 0, 0, m_width, m_height, m_dc, 0, 0, m_width, m_height, kSkinWhite);
}

bool LoadPngResource(kit::CImage* image, int id, const wchar_t* type) {
  if (image == nullptr) return false;
  image->Destroy();
  HMODULE module = kit::ModuleInstance();
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(module, found);
  if (bytes == nullptr) return false;

  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (block == nullptr) return false;
  void* target = GlobalLock(block);
  if (target == nullptr) {
    GlobalFree(block);
    return false;
  }
  std::memcpy(target, bytes, size);
  GlobalUnlock(block);

  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || stream == nullptr) {
    GlobalFree(block);
    return true;  // found and loaded; the image stays empty
  }
  image->Load(stream);
  stream->Release();  // frees the block
  return true;
}

void PremultiplyAlpha(kit::CImage& image) {
  if (image.IsNull() || image.GetBPP() != 32) return;
  PremultiplyPixels(static_cast<std::uint8_t*>(image.GetBits()), image.GetWidth(), image.GetHeight(),
                    image.GetPitch());
}

HFONT CreateSkinFont(int height, bool underline) {
  return CreateFontW(-height, 0, 0, 0, FW_DONTCARE, FALSE, underline ? TRUE : FALSE, FALSE, ANSI_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"微软雅黑");
}

void DrawSkinText(HDC dc, int x, int y, const wchar_t* text, int height, COLORREF colour) {
  HFONT font = CreateSkinFont(height);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  TextOutW(dc, x, y, text, static_cast<int>(std::wcslen(text)));
  SelectObject(dc, old);
  DeleteObject(font);
}

void PaintSurfaceToWindow(HWND window, const MemorySurface& surface, bool keyed, bool inPaint) {
  PAINTSTRUCT ps;
  if (inPaint) BeginPaint(window, &ps);
  HDC dc = GetDC(window);
  if (keyed) {
    surface.PaintKeyed(dc);
  } else {
    surface.PaintOpaque(dc);
  }
  ReleaseDC(window, dc);
  if (inPaint) EndPaint(window, &ps);
}
