#include "kit/image.h"

#include <gdiplus.h>

#include <cstring>
#include <utility>

#include "kit/handles.h"
#include "kit/system_proc.h"

namespace kit {

namespace {

// The flat API of GDI+, loaded from the system folder when the first image is decoded. gdiplus.dll is not one of the
// DLLs Windows always takes from the system folder (the known DLLs): imported, it would be looked for first in the
// folder the setup program was started from, usually a downloads folder, where anyone may have left one.
struct GdiPlusApi {
  decltype(&Gdiplus::GdiplusStartup) startup = nullptr;
  decltype(&Gdiplus::GdiplusShutdown) shutdown = nullptr;
  decltype(&Gdiplus::DllExports::GdipCreateBitmapFromStream) createBitmapFromStream = nullptr;
  decltype(&Gdiplus::DllExports::GdipGetImageWidth) getImageWidth = nullptr;
  decltype(&Gdiplus::DllExports::GdipGetImageHeight) getImageHeight = nullptr;
  decltype(&Gdiplus::DllExports::GdipGetImagePixelFormat) getImagePixelFormat = nullptr;
  decltype(&Gdiplus::DllExports::GdipBitmapLockBits) bitmapLockBits = nullptr;
  decltype(&Gdiplus::DllExports::GdipBitmapUnlockBits) bitmapUnlockBits = nullptr;
  decltype(&Gdiplus::DllExports::GdipDisposeImage) disposeImage = nullptr;

  bool Complete() const {
    return startup && shutdown && createBitmapFromStream && getImageWidth && getImageHeight && getImagePixelFormat &&
           bitmapLockBits && bitmapUnlockBits && disposeImage;
  }
};

template <class Fn>
void FindProc(HMODULE module, Fn& slot, const char* name) {
  slot = ModuleProc<Fn>(module, name);
}

// Loads the library and finds its functions; api stays incomplete when the library or any function is missing.
void LoadGdiPlus(GdiPlusApi& api) {
  const HMODULE module = LoadSystemLibrary(L"gdiplus.dll");
  if (module == nullptr) return;
  FindProc(module, api.startup, "GdiplusStartup");
  FindProc(module, api.shutdown, "GdiplusShutdown");
  FindProc(module, api.createBitmapFromStream, "GdipCreateBitmapFromStream");
  FindProc(module, api.getImageWidth, "GdipGetImageWidth");
  FindProc(module, api.getImageHeight, "GdipGetImageHeight");
  FindProc(module, api.getImagePixelFormat, "GdipGetImagePixelFormat");
  FindProc(module, api.bitmapLockBits, "GdipBitmapLockBits");
  FindProc(module, api.bitmapUnlockBits, "GdipBitmapUnlockBits");
  FindProc(module, api.disposeImage, "GdipDisposeImage");
}

// Decoder start-up and shut-down are counted across all image objects under one lock: images are built on two
// UI threads.
class DecoderState {
 public:
  DecoderState() { InitializeCriticalSection(&m_lock); }

  void AddInstance() {
    Lock lock(m_lock);
    ++m_nInstances;
  }

  void RemoveInstance() {
    Lock lock(m_lock);
    if (--m_nInstances == 0 && m_nToken != 0) {
      m_api.shutdown(m_nToken);
      m_nToken = 0;
    }
  }

  // The API of a started decoder; null when GDI+ cannot be loaded or started.
  const GdiPlusApi* EnsureStarted() {
    Lock lock(m_lock);
    if (m_nToken != 0) return &m_api;
    if (!m_bLoaded) {
      m_bLoaded = true;
      LoadGdiPlus(m_api);
    }
    if (!m_api.Complete()) return nullptr;
    Gdiplus::GdiplusStartupInput input;  // version 1, background thread not suppressed
    return m_api.startup(&m_nToken, &input, nullptr) == Gdiplus::Ok ? &m_api : nullptr;
  }

  long Instances() {
    Lock lock(m_lock);
    return m_nInstances;
  }

 private:
  struct Lock {
    explicit Lock(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    ~Lock() { LeaveCriticalSection(&m_cs); }
    CRITICAL_SECTION& m_cs;
  };
  CRITICAL_SECTION m_lock;
  long m_nInstances = 0;
  ULONG_PTR m_nToken = 0;
  GdiPlusApi m_api;
  bool m_bLoaded = false;
};

DecoderState& Decoder() {
  static DecoderState state;
  return state;
}

// A temporary memory DC with the image's bitmap selected, for blits from it.
class SourceDC {
 public:
  explicit SourceDC(HBITMAP bitmap) : m_dc(CreateCompatibleDC(nullptr)), m_selection(m_dc.get(), bitmap) {}
  operator HDC() const { return m_dc.get(); }

 private:
  UniqueMemoryDC m_dc;
  SelectionScope m_selection;  // after the DC: deselected before the DC goes
};

}  // namespace

CImage::CImage() { Decoder().AddInstance(); }

CImage::~CImage() {
  Destroy();
  Decoder().RemoveInstance();
}

long CImage::LiveInstances() { return Decoder().Instances(); }

void CImage::Destroy() {
  m_bitmap.reset();
  m_pBits = nullptr;
  m_nWidth = m_nHeight = m_nPitch = m_nBPP = 0;
  m_bHasAlpha = false;
}

HRESULT CImage::Load(IStream* stream) {
  Destroy();
  const GdiPlusApi* gdiplus = stream != nullptr ? Decoder().EnsureStarted() : nullptr;
  if (gdiplus == nullptr) return E_FAIL;

  Gdiplus::GpBitmap* bitmap = nullptr;
  if (gdiplus->createBitmapFromStream(stream, &bitmap) != Gdiplus::Ok || bitmap == nullptr) {
    return E_FAIL;
  }
  UINT width = 0, height = 0;
  Gdiplus::PixelFormat format = 0;
  gdiplus->getImageWidth(bitmap, &width);
  gdiplus->getImageHeight(bitmap, &height);
  gdiplus->getImagePixelFormat(bitmap, &format);
  const bool alpha = (format & PixelFormatAlpha) != 0;
  const int bpp = alpha ? 32 : 24;

  HRESULT hr = E_FAIL;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bpp);
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueBitmap dib(width && height ? CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr);
  if (dib) {
    const int pitch = ((static_cast<int>(width) * bpp + 31) / 32) * 4;
    Gdiplus::Rect rect(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    Gdiplus::BitmapData data = {};
    data.Width = width;
    data.Height = height;
    data.Stride = pitch;
    data.PixelFormat = alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
    data.Scan0 = bits;
    // Straight (not premultiplied) BGRA or BGR straight into the DIB rows.
    if (gdiplus->bitmapLockBits(bitmap, &rect, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                                data.PixelFormat, &data) == Gdiplus::Ok) {
      gdiplus->bitmapUnlockBits(bitmap, &data);
      m_bitmap = std::move(dib);
      m_pBits = bits;
      m_nWidth = static_cast<int>(width);
      m_nHeight = static_cast<int>(height);
      m_nPitch = pitch;
      m_nBPP = bpp;
      m_bHasAlpha = alpha;
      hr = S_OK;
    }
  }
  gdiplus->disposeImage(bitmap);
  return hr;
}

bool CImage::CopyFrom(const CImage& source) {
  Destroy();
  if (source.IsNull() || &source == this) return false;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = source.m_nWidth;
  info.bmiHeader.biHeight = -source.m_nHeight;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(source.m_nBPP);
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueBitmap dib(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!dib) return false;
  // Row by row from the source's top row, whichever way its rows run.
  const int rowBytes = source.m_nPitch < 0 ? -source.m_nPitch : source.m_nPitch;
  for (int row = 0; row < source.m_nHeight; ++row) {
    std::memcpy(static_cast<BYTE*>(bits) + static_cast<ptrdiff_t>(rowBytes) * row,
                static_cast<const BYTE*>(source.m_pBits) + static_cast<ptrdiff_t>(source.m_nPitch) * row, rowBytes);
  }
  m_bitmap = std::move(dib);
  m_pBits = bits;
  m_nWidth = source.m_nWidth;
  m_nHeight = source.m_nHeight;
  m_nPitch = rowBytes;
  m_nBPP = source.m_nBPP;
  m_bHasAlpha = source.m_bHasAlpha;
  return true;
}

BOOL CImage::AlphaBlend(HDC dst, int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc, int wSrc, int hSrc,
                        BYTE alpha, BYTE op) const {
  if (IsNull()) return FALSE;
  SourceDC src(m_bitmap.get());
  BLENDFUNCTION blend = {op, 0, alpha, static_cast<BYTE>(m_bHasAlpha ? AC_SRC_ALPHA : 0)};
  return ::GdiAlphaBlend(dst, xDst, yDst, wDst, hDst, src, xSrc, ySrc, wSrc, hSrc, blend);
}

BOOL CImage::BitBlt(HDC dst, int xDst, int yDst, int w, int h, int xSrc, int ySrc, DWORD rop) const {
  if (IsNull()) return FALSE;
  SourceDC src(m_bitmap.get());
  return ::BitBlt(dst, xDst, yDst, w, h, src, xSrc, ySrc, rop);
}

BOOL CImage::Draw(HDC dst, const RECT& d, const RECT& s) const {
  if (IsNull()) return FALSE;
  if (m_bHasAlpha) {
    return AlphaBlend(dst, d.left, d.top, d.right - d.left, d.bottom - d.top, s.left, s.top, s.right - s.left,
                      s.bottom - s.top);
  }
  SourceDC src(m_bitmap.get());
  SetStretchBltMode(dst, COLORONCOLOR);
  return ::StretchBlt(dst, d.left, d.top, d.right - d.left, d.bottom - d.top, src, s.left, s.top, s.right - s.left,
                      s.bottom - s.top, SRCCOPY);
}

}  // namespace kit
