// A decoded image in a DIB section: 32-bit BGRA with straight alpha for PNGs with an alpha channel, 24-bit BGR
// for those without. PNG decoding goes through the GDI+ flat API; the decoder is started on the first decode
// and shut down when the last image object of the process is destroyed.
#pragma once

#include <windows.h>

#include <objidl.h>

#include "kit/handles.h"

namespace kit {

class CImage {
 public:
  CImage();
  ~CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // Decodes a stream; on failure the image stays empty.
  HRESULT Load(IStream* stream);
  // Becomes a copy of source's pixels in a bitmap of its own; false (and empty) when source is empty or no bitmap
  // can be made.
  bool CopyFrom(const CImage& source);
  void Destroy();

  bool IsNull() const { return !m_bitmap; }
  operator HBITMAP() const { return m_bitmap.get(); }
  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  int GetBPP() const { return m_nBPP; }
  int GetPitch() const { return m_nPitch; }  // negative for bottom-up rows
  void* GetBits() { return m_pBits; }        // the top row
  BYTE* GetPixelAddress(int x, int y) {
    return static_cast<BYTE*>(m_pBits) + static_cast<ptrdiff_t>(m_nPitch) * y + (m_nBPP * x) / 8;
  }
  bool HasAlphaChannel() const { return m_bHasAlpha; }

  // AlphaBlend with AC_SRC_ALPHA when the image has alpha (the source taken as premultiplied), else a copy.
  BOOL AlphaBlend(HDC dst, int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc, int wSrc, int hSrc,
                  BYTE alpha = 255, BYTE op = AC_SRC_OVER) const;
  BOOL BitBlt(HDC dst, int xDst, int yDst, int w, int h, int xSrc, int ySrc, DWORD rop = SRCCOPY) const;
  // Draws the whole image (a plain copy at 1:1 for an image without alpha).
  BOOL Draw(HDC dst, const RECT& dstRect, const RECT& srcRect) const;

  // Number of live image objects (they keep the decoder running while any exists).
  static long LiveInstances();

 private:
  UniqueBitmap m_bitmap;
  void* m_pBits = nullptr;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nPitch = 0;
  int m_nBPP = 0;
  bool m_bHasAlpha = false;
};

}  // namespace kit
