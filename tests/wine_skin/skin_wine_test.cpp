// Decoding, premultiplying, blending and keyed painting of skin images against real GDI and GDI+ under Wine.
// A console program of tests/wine_common/check.h.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "kit/image.h"
#include "resources/resource.h"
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

}  // namespace

int wmain() {
  DecodesBothKinds();
  MissingResourcesLeaveTheImageEmpty();
  PremultipliesInPlace();
  BlendsOntoWhiteAndOntoThePageBackdrop();
  KeyedPaintingSkipsWhite();
  DecoderLivesWhileImagesDo();
  return check::Summary();
}
