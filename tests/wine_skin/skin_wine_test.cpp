// Decoding, premultiplying, blending and keyed painting of skin images against real GDI and GDI+ under Wine; the
// window frame's icons and fades on real windows (run.py gives the program a display). A console program of
// tests/wine_common/check.h.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/image.h"
#include "resources/resource.h"
#include "skin/frame.h"
#include "skin/surface.h"
#include "tests/wine_common/check.h"

namespace {

bool Near(int a, int b) { return std::abs(a - b) <= 1; }

bool PixelIs(kit::CImage& image, int x, int y, int b, int g, int r, int a) {
  const BYTE* p = image.GetPixelAddress(x, y);
  return p[0] == b && p[1] == g && p[2] == r && (a < 0 || p[3] == a);
}

bool ColourNear(COLORREF c, int r, int g, int b) {
  return Near(GetRValue(c), r) && Near(GetGValue(c), g) && Near(GetBValue(c), b);
}

HDC ScreenDC() {
  static HDC dc = GetDC(nullptr);
  return dc;
}

void DecodesBothKinds() {
  check::Group("DecodesBothKinds");
  kit::CImage alpha;
  CHECK(LoadPngResource(&alpha, 9001));
  CHECK(!alpha.IsNull() && alpha.GetWidth() == 2 && alpha.GetHeight() == 2);
  CHECK(alpha.GetBPP() == 32 && alpha.HasAlphaChannel());
  // Straight alpha, blue-green-red-alpha.
  CHECK(PixelIs(alpha, 0, 0, 255, 128, 1, 128));
  CHECK(PixelIs(alpha, 0, 1, 50, 100, 200, 255));
  CHECK(alpha.GetPixelAddress(1, 0)[3] == 0);

  kit::CImage opaque;
  CHECK(LoadPngResource(&opaque, 9002));
  CHECK(opaque.GetBPP() == 24 && !opaque.HasAlphaChannel());
  CHECK(opaque.GetWidth() == 2 && opaque.GetHeight() == 1);
  CHECK(PixelIs(opaque, 0, 0, 56, 34, 12, -1));
  CHECK(PixelIs(opaque, 1, 0, 252, 251, 250, -1));

  kit::CImage page;
  CHECK(LoadPngResource(&page, IDB_PAGE_BACKGROUND));
  CHECK(page.GetWidth() == 550 && page.GetHeight() == 400 && !page.HasAlphaChannel());
}

// Every skin image as GDI+ decodes it, against the digest of its pixels taken from the images as they were drawn
// (skin_pixels.inc, tools/recompress_png.py --table): a smaller file of an image must show the same pixels, in the
// same format (with or without alpha), since the controls blend or copy by that format.
struct SkinPixels {
  int id;
  int width;
  int height;
  int bpp;
  unsigned long long digest;
};

constexpr SkinPixels kSkinPixels[] = {
#include "skin_pixels.inc"
};

unsigned long long PixelDigest(kit::CImage& image) {
  unsigned long long digest = 0xCBF29CE484222325ULL;
  const int rowBytes = image.GetWidth() * image.GetBPP() / 8;
  for (int y = 0; y < image.GetHeight(); ++y) {
    const BYTE* row = image.GetPixelAddress(0, y);
    for (int i = 0; i < rowBytes; ++i) digest = (digest ^ row[i]) * 0x100000001B3ULL;
  }
  return digest;
}

void SkinImagesDecodeToTheirPixels() {
  check::Group("SkinImagesDecodeToTheirPixels");
  for (const SkinPixels& expected : kSkinPixels) {
    kit::CImage image;
    char detail[64];
    std::snprintf(detail, sizeof detail, "image %d", expected.id);
    CHECK_THAT(LoadPngResource(&image, expected.id) && !image.IsNull(), detail);
    if (image.IsNull()) continue;
    CHECK_THAT(image.GetWidth() == expected.width && image.GetHeight() == expected.height, detail);
    CHECK_THAT(image.GetBPP() == expected.bpp && image.HasAlphaChannel() == (expected.bpp == 32), detail);
    CHECK_THAT(PixelDigest(image) == expected.digest, detail);
  }
}

void MissingResourcesLeaveTheImageEmpty() {
  check::Group("MissingResourcesLeaveTheImageEmpty");
  kit::CImage image;
  CHECK(LoadPngResource(&image, 9001));
  CHECK(!LoadPngResource(&image, IDD_FINISH_DLG));  // a dialog, no image: the old bitmap is freed all the same
  CHECK(image.IsNull() && image.GetWidth() == 0 && image.GetHeight() == 0 && !image.HasAlphaChannel());
  CHECK(!LoadPngResource(nullptr, 9001));
}

void PremultipliesInPlace() {
  check::Group("PremultipliesInPlace");
  kit::CImage image;
  LoadPngResource(&image, 9001);
  PremultiplyAlpha(image);
  CHECK(PixelIs(image, 0, 0, 128, 64, 0, 128));
  CHECK(PixelIs(image, 0, 1, 50, 100, 200, 255));
  CHECK(PixelIs(image, 1, 0, 0, 0, 0, 0));
}

void BlendsOntoWhiteAndOntoThePageBackdrop() {
  check::Group("BlendsOntoWhiteAndOntoThePageBackdrop");
  kit::CImage overlay;
  LoadPngResource(&overlay, 9001);
  PremultiplyAlpha(overlay);

  MemorySurface white;
  CHECK(white.Create(ScreenDC(), 2, 2));
  white.Fill(kSkinWhite);
  overlay.AlphaBlend(white.DC(), 0, 0, 2, 2, 0, 0, 2, 2);
  // source + white * (255 - 128) / 255
  CHECK(ColourNear(GetPixel(white.DC(), 0, 0), 127, 191, 255));
  CHECK(ColourNear(GetPixel(white.DC(), 1, 0), 255, 255, 255));  // fully transparent: white stays
  CHECK(ColourNear(GetPixel(white.DC(), 0, 1), 200, 100, 50));   // opaque: the image's own colour

  // Onto the piece of the page background under a control, as the image controls compose themselves.
  kit::CImage page;
  LoadPngResource(&page, IDB_PAGE_BACKGROUND);
  MemorySurface backdrop;
  backdrop.Create(ScreenDC(), 2, 2);
  page.BitBlt(backdrop.DC(), 0, 0, 2, 2, 300, 200, SRCCOPY);
  const COLORREF under = GetPixel(backdrop.DC(), 0, 0);
  const COLORREF underTransparent = GetPixel(backdrop.DC(), 1, 0);
  overlay.AlphaBlend(backdrop.DC(), 0, 0, 2, 2, 0, 0, 2, 2);
  const COLORREF blended = GetPixel(backdrop.DC(), 0, 0);
  CHECK(ColourNear(blended, 0 + GetRValue(under) * 127 / 255, 64 + GetGValue(under) * 127 / 255,
                   128 + GetBValue(under) * 127 / 255));
  CHECK(GetPixel(backdrop.DC(), 1, 0) == underTransparent);

  // An image without alpha blends as an opaque copy whatever the blend arguments.
  kit::CImage opaque;
  LoadPngResource(&opaque, 9002);
  MemorySurface red;
  red.Create(ScreenDC(), 2, 1);
  red.Fill(RGB(255, 0, 0));
  opaque.AlphaBlend(red.DC(), 0, 0, 2, 1, 0, 0, 2, 1);
  CHECK(ColourNear(GetPixel(red.DC(), 0, 0), 12, 34, 56));
}

void KeyedPaintingSkipsWhite() {
  check::Group("KeyedPaintingSkipsWhite");
  MemorySurface surface;
  surface.Create(ScreenDC(), 3, 1);
  surface.Fill(kSkinWhite);
  surface.Fill(1, 0, 1, 1, RGB(10, 20, 30));
  surface.Fill(2, 0, 1, 1, RGB(254, 255, 255));  // nearly white is still painted

  MemorySurface target;
  target.Create(ScreenDC(), 3, 1);
  target.Fill(RGB(200, 0, 0));
  surface.PaintKeyed(target.DC());
  CHECK(GetPixel(target.DC(), 0, 0) == RGB(200, 0, 0));
  CHECK(GetPixel(target.DC(), 1, 0) == RGB(10, 20, 30));
  CHECK(GetPixel(target.DC(), 2, 0) == RGB(254, 255, 255));

  target.Fill(RGB(200, 0, 0));
  surface.PaintOpaque(target.DC());
  CHECK(GetPixel(target.DC(), 0, 0) == RGB(255, 255, 255));
}

void DecoderLivesWhileImagesDo() {
  check::Group("DecoderLivesWhileImagesDo");
  const long before = kit::CImage::LiveInstances();
  {
    kit::CImage a, b;
    CHECK(kit::CImage::LiveInstances() == before + 2);
    LoadPngResource(&a, 9001);
    CHECK(!a.IsNull());
  }
  CHECK(kit::CImage::LiveInstances() == before);
  kit::CImage again;  // the decoder starts anew after a shut-down
  CHECK(LoadPngResource(&again, 9002) && !again.IsNull());
}

bool SamePixels(const kit::CImage& a, const kit::CImage& b) {
  if (a.IsNull() || b.IsNull() || a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() ||
      a.GetBPP() != b.GetBPP() || a.HasAlphaChannel() != b.HasAlphaChannel() || a.GetPitch() != b.GetPitch()) {
    return false;
  }
  kit::CImage& x = const_cast<kit::CImage&>(a);
  kit::CImage& y = const_cast<kit::CImage&>(b);
  const int rowBytes = a.GetWidth() * a.GetBPP() / 8;
  for (int row = 0; row < a.GetHeight(); ++row) {
    if (std::memcmp(x.GetPixelAddress(0, row), y.GetPixelAddress(0, row), rowBytes) != 0) return false;
  }
  return true;
}

// While a store is open, images come as copies of the ones it decoded: the same pixels, a bitmap of their own (a
// copy premultiplied by one control leaves the next one's straight), and anything the store cannot serve is loaded
// as without it.
void StoreHandsOutCopies() {
  check::Group("StoreHandsOutCopies");
  kit::CImage direct, directPage;
  LoadPngResource(&direct, 9001);
  LoadPngResource(&directPage, IDB_PAGE_BACKGROUND);
  {
    DecodedSkinImages store;
    store.Decode({9001, IDB_PAGE_BACKGROUND});
    const kit::CImage* held = store.Find(9001);
    CHECK(held != nullptr && held == store.Find(9001));  // decoded once
    kit::CImage first, second, page;
    CHECK(LoadPngResource(&first, 9001) && LoadPngResource(&second, 9001));
    CHECK(SamePixels(first, direct) && SamePixels(second, direct));
    CHECK(static_cast<HBITMAP>(first) != static_cast<HBITMAP>(second) &&
          static_cast<HBITMAP>(first) != static_cast<HBITMAP>(*held));
    PremultiplyAlpha(first);
    CHECK(SamePixels(second, direct) && SamePixels(*held, direct));
    CHECK(LoadPngResource(&page, IDB_PAGE_BACKGROUND) && SamePixels(page, directPage));

    CHECK(store.Find(IDD_FINISH_DLG) == nullptr);  // no PNG of that id
    CHECK(!LoadPngResource(&page, IDD_FINISH_DLG) && page.IsNull());
    {
      DecodedSkinImages inner;  // the innermost store serves, and decodes what it lacks
      kit::CImage fromInner;
      CHECK(LoadPngResource(&fromInner, 9002) && !fromInner.IsNull());
      CHECK(inner.Find(9002) != nullptr);
    }
  }
  kit::CImage after;  // closed: decoded directly again
  CHECK(LoadPngResource(&after, 9001) && SamePixels(after, direct));
}

// Decoding ahead on a thread of its own serves the same pixels, decoded once: the first look waits for that thread
// instead of decoding beside it, and what it did not decode is decoded on demand. A store closed while its decoding
// runs waits for it.
void StoreDecodesAhead() {
  check::Group("StoreDecodesAhead");
  kit::CImage direct, directPage;
  LoadPngResource(&direct, 9001);
  LoadPngResource(&directPage, IDB_PAGE_BACKGROUND);
  {
    DecodedSkinImages store;
    store.DecodeAhead({IDB_PAGE_BACKGROUND, 9001, IDD_FINISH_DLG});  // the last is no PNG
    kit::CImage page, first;
    CHECK(LoadPngResource(&page, IDB_PAGE_BACKGROUND) && SamePixels(page, directPage));
    CHECK(store.Held() == 2);  // the first look came after the whole decoding
    const kit::CImage* held = store.Find(9001);
    CHECK(held != nullptr && SamePixels(*held, direct));
    CHECK(held == store.Find(9001));
    CHECK(LoadPngResource(&first, 9001) && SamePixels(first, direct));
    CHECK(store.Held() == 2);
    CHECK(store.Find(9002) != nullptr && store.Find(9002) == store.Find(9002));
    CHECK(store.Find(IDD_FINISH_DLG) == nullptr);
    CHECK(store.Held() == 3);
  }
  {
    DecodedSkinImages closedEarly;
    closedEarly.DecodeAhead({IDB_PAGE_BACKGROUND, 9001, 9002});
  }
  kit::CImage after;  // no store is left open
  CHECK(LoadPngResource(&after, 9001) && SamePixels(after, direct));
}

// A layered window with the frame's fades, as the pages mix them in: the end of a fade-out hides it.
class FadingWindow : public CFrameFade<FadingWindow> {
 public:
  FadingWindow() {
    m_hWnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, L"STATIC", L"fading", WS_POPUP | WS_VISIBLE, 0, 0, 50,
                             50, nullptr, nullptr, nullptr, nullptr);
    if (m_hWnd != nullptr) SetWindowSubclass(m_hWnd);
  }
  ~FadingWindow() {
    if (m_hWnd != nullptr) DestroyWindow(m_hWnd);
  }
  FadingWindow(const FadingWindow&) = delete;
  FadingWindow& operator=(const FadingWindow&) = delete;

  void FadeOut() { StartFadeOut(IDT_FADE_OUT_CUSTOM); }
  void FadeIn() { StartFadeIn(); }
  // Delivers this thread's timer messages until `done` holds; false when it never did.
  template <typename Done>
  bool RunUntil(Done done) {
    const DWORD start = GetTickCount();
    MSG msg;
    while (!done()) {
      if (GetTickCount() - start > 20000) return false;
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&msg);
      } else {
        Sleep(1);
      }
    }
    return true;
  }

  HWND m_hWnd = nullptr;
  int m_nInEnds = 0;
  int m_nOutEnds = 0;
  int m_nTicks = 0;

 private:
  friend CFrameFade<FadingWindow>;
  void OnFadeEnd(UINT_PTR timer) {
    if (timer == IDT_FADE_IN) {
      ++m_nInEnds;
    } else {
      ++m_nOutEnds;
      ShowWindow(m_hWnd, SW_HIDE);
    }
  }

  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<FadingWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_TIMER && self != nullptr) {
      ++self->m_nTicks;
      BOOL handled = TRUE;
      return self->OnFadeTimer(msg, wParam, lParam, handled);
    }
    return CallWindowProcW(s_pStatic, hwnd, msg, wParam, lParam);
  }
  void SetWindowSubclass(HWND hwnd) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    s_pStatic = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc)));
  }
  static inline WNDPROC s_pStatic = nullptr;
};

BYTE AlphaOf(HWND hwnd) {
  BYTE alpha = 0;
  DWORD flags = 0;
  return GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags) ? alpha : 0;
}

void AFadeInStopsAFadeOutStillRunning() {
  check::Group("AFadeInStopsAFadeOutStillRunning");
  FadingWindow window;
  if (!CHECK_THAT(window.m_hWnd != nullptr, "no window: no display?")) return;
  // A page shown again within a fade's length: its fade-out has ticked a few times when the fade-in starts.
  window.FadeOut();
  CHECK(window.RunUntil([&] { return window.m_nTicks >= 3; }));
  window.FadeIn();
  CHECK(window.RunUntil([&] { return window.m_nInEnds == 1; }));
  CHECK(window.m_nOutEnds == 0);
  CHECK(IsWindowVisible(window.m_hWnd));
  CHECK(AlphaOf(window.m_hWnd) == 255);
  // The fade-out's timer is gone: nothing can hide the window later.
  CHECK(!KillTimer(window.m_hWnd, IDT_FADE_OUT_CUSTOM));
}

void EveryWindowSharesTheProgramIcons() {
  check::Group("EveryWindowSharesTheProgramIcons");
  HWND first = CreateWindowExW(0, L"STATIC", L"a", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  if (!CHECK_THAT(first != nullptr, "no window: no display?")) return;
  SetFrameIcons(first);
  const LRESULT big = SendMessageW(first, WM_GETICON, ICON_BIG, 0);
  const LRESULT small = SendMessageW(first, WM_GETICON, ICON_SMALL, 0);
  CHECK(big != 0 && small != 0 && big != small);
  // A custom page opened again and again, and windows at the same time: the same two icons every time.
  for (int visit = 0; visit < 3; ++visit) {
    HWND page = CreateWindowExW(0, L"STATIC", L"b", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetFrameIcons(page);
    CHECK(SendMessageW(page, WM_GETICON, ICON_BIG, 0) == big);
    CHECK(SendMessageW(page, WM_GETICON, ICON_SMALL, 0) == small);
    DestroyWindow(page);
  }
  // Still good after those windows went: they never owned the icons.
  ICONINFO info = {};
  CHECK(GetIconInfo(reinterpret_cast<HICON>(big), &info));
  UniqueBitmap colour(info.hbmColor), mask(info.hbmMask);
  DestroyWindow(first);
}

}  // namespace

int wmain() {
  DecodesBothKinds();
  SkinImagesDecodeToTheirPixels();
  MissingResourcesLeaveTheImageEmpty();
  PremultipliesInPlace();
  BlendsOntoWhiteAndOntoThePageBackdrop();
  KeyedPaintingSkipsWhite();
  DecoderLivesWhileImagesDo();
  StoreHandsOutCopies();
  StoreDecodesAhead();
  AFadeInStopsAFadeOutStillRunning();
  EveryWindowSharesTheProgramIcons();
  return check::Summary();
}
