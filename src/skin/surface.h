// Off-screen drawing: memory surfaces, PNG resources, fonts and the shared drawing steps of the skin.
#pragma once

#include <windows.h>

#include <initializer_list>

#include "kit/handles.h"
#include "kit/image.h"

// A memory DC compatible with the screen, with a bitmap compatible with a reference DC selected into it.
// Composed once; windows paint by copying it.
class MemorySurface {
 public:
  MemorySurface() = default;
  MemorySurface(const MemorySurface&) = delete;
  MemorySurface& operator=(const MemorySurface&) = delete;

  // Creates a w x h surface compatible with `reference` (a window's DC); any previous one is freed first.
  bool Create(HDC reference, int w, int h);
  // The same, against a DC of `window`.
  bool CreateFor(HWND window, int w, int h);
  void Reset();

  HDC DC() const { return m_dc.get(); }
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  bool IsValid() const { return static_cast<bool>(m_dc); }

  // Fills a rectangle with one colour (SetBkColor + ExtTextOutW ETO_OPAQUE, old colour restored).
  void Fill(int x, int y, int w, int h, COLORREF colour);
  void Fill(COLORREF colour) { Fill(0, 0, m_nWidth, m_nHeight, colour); }

  // Copies the whole surface to dc at (0,0): opaque, or with white as the transparent colour.
  void PaintOpaque(HDC dc) const;
  void PaintKeyed(HDC dc) const;

 private:
  // In this order, so that they go in reverse: the bitmap is deselected before either is deleted.
  UniqueMemoryDC m_dc;
  UniqueBitmap m_bitmap;
  SelectionScope m_selection;
  int m_nWidth = 0;
  int m_nHeight = 0;
};

constexpr COLORREF kSkinWhite = RGB(255, 255, 255);

// Loads PNG resource id of this program into image: false when the image is null or the resource is missing. A true
// result does not mean decoding succeeded: test the image for a bitmap.
bool LoadPngResource(kit::CImage* image, int id);

// Skin images decoded once for as long as a store is open, on the thread that shows the windows: LoadPngResource
// then hands out copies of the PNGs the store holds and keeps each one it decodes, so that a page's background is
// decoded once rather than once for every control on it, and a page's images can be decoded before the window
// system is there to show them. Stores nest; the innermost open one serves.
class DecodedSkinImages {
 public:
  DecodedSkinImages();
  ~DecodedSkinImages();  // waits for a decoding started by DecodeAhead
  DecodedSkinImages(const DecodedSkinImages&) = delete;
  DecodedSkinImages& operator=(const DecodedSkinImages&) = delete;

  // Decodes the PNG resources with these ids that the store does not hold yet.
  void Decode(std::initializer_list<int> ids);
  // The same on a thread of its own, so that the caller can make its window meanwhile: the first Find (and so the
  // first LoadPngResource) waits until that decoding has ended. Decodes here when no thread can be made. Once per
  // store, before anything else is asked of it.
  void DecodeAhead(std::initializer_list<int> ids);
  // The PNG resource with this id, decoded into the store first if need be; nullptr when it is missing, does not
  // decode, or the store is full.
  const kit::CImage* Find(int id);
  // How many images the store holds, each decoded once.
  int Held() const { return m_nCount; }

 private:
  static constexpr int kCapacity = 32;  // every skin image of the setup program fits
  struct Entry {
    int id = 0;
    kit::CImage image;
  };
  static DWORD WINAPI DecodeAheadThread(LPVOID store);
  void WaitForDecodeAhead();
  const kit::CImage* FindOrDecode(int id);

  Entry m_entries[kCapacity];
  int m_nCount = 0;
  DecodedSkinImages* m_pOuter;
  // The ids DecodeAhead's thread decodes, and the thread until it has been waited for.
  int m_aheadIds[kCapacity] = {};
  int m_nAhead = 0;
  UniqueHandle m_ahead;
};

// Premultiplies a loaded 32-bit image in place (nothing for other images).
void PremultiplyAlpha(kit::CImage& image);

// A font of the face 微软雅黑 with the given character height in pixels.
UniqueFont CreateSkinFont(int height, bool underline = false);

// Draws text with a fresh font of the given height and colour, transparent background.
void DrawSkinText(HDC dc, int x, int y, const wchar_t* text, int height, COLORREF colour);

// Paints a surface onto a window through a DC of the window, bracketed by BeginPaint/EndPaint when
// `inPaint` (the update region is validated then), and the focus mark over it inside `focusMark` when given.
void PaintSurfaceToWindow(HWND window, const MemorySurface& surface, bool keyed, bool inPaint,
                          const RECT* focusMark = nullptr);
