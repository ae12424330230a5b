#include "skin/frame.h"

#include "kit/handles.h"
#include "kit/image.h"

void PlaceFrame(HWND window, int width, int height, bool layered, HWND reference) {
  MoveWindow(window, 0, 0, width, height, TRUE);
  if (layered) {
    const LONG exStyle = GetWindowLongW(window, GWL_EXSTYLE);
    if (!(exStyle & WS_EX_LAYERED)) SetWindowLongW(window, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
  }
  kit::CWindow(window).CenterWindow(reference);
}

namespace {

UniqueIcon LoadProgramIcon(int widthMetric, int heightMetric) {
  return UniqueIcon(
      static_cast<HICON>(LoadImageW(kit::ModuleInstance(), MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON,
                                    GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric), LR_DEFAULTCOLOR)));
}

}  // namespace

void SetFrameIcons(HWND window) {
  // One pair for the whole run, shared by every window: a window does not own the icons it is given, so icons loaded
  // per window would stay behind with every custom page that closes. The first window of any thread loads them
  // (the initialisation of a function's static is thread-safe); they go with the process.
  static const UniqueIcon big = LoadProgramIcon(SM_CXICON, SM_CYICON);
  static const UniqueIcon small = LoadProgramIcon(SM_CXSMICON, SM_CYSMICON);
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
}

void SetFrameRegion(HWND window, Octagon shape) {
  static const POINT kSmall[8] = {{0, 2}, {2, 0}, {298, 0}, {300, 2}, {300, 147}, {297, 150}, {3, 150}, {0, 147}};
  static const POINT kFinish[8] = {{0, 2}, {2, 0}, {304, 0}, {306, 2}, {306, 91}, {304, 93}, {2, 93}, {0, 91}};
  UniqueRegion region(CreatePolygonRgn(shape == Octagon::Small ? kSmall : kFinish, 8, WINDING));
  // The system owns the region once it is set; it is ours to free only when that fails.
  if (region && SetWindowRgn(window, region.get(), FALSE)) region.release();
}

void StartDrag(HWND window, LPARAM pressPosition) { PostMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, pressPosition); }

void StartFade(HWND window, int& fadeStep, UINT_PTR timer, UINT intervalMs) {
  // One fade at a time: every fade of a window counts on the same step, and a fade-out still running when a fade-in
  // starts (a page shown again within a fade's length) would end by hiding the page it was meant to show.
  for (const UINT_PTR other : {IDT_FADE_IN, IDT_FADE_OUT, IDT_FADE_OUT_BACK, IDT_FADE_OUT_EXIT, IDT_FADE_OUT_CUSTOM}) {
    if (other != timer) KillTimer(window, other);
  }
  fadeStep = 0;
  SetTimer(window, timer, intervalMs, nullptr);
}

bool FadeTick(HWND window, int& fadeStep, UINT_PTR timer, FadeKind kind) {
  SetLayeredWindowAttributes(window, 0, FadeAlpha(kind, fadeStep), LWA_ALPHA);
  if (++fadeStep < kFadeTicks) return false;
  KillTimer(window, timer);
  return true;
}

bool IsFadeTimer(UINT_PTR timer) {
  switch (timer) {
    case IDT_FADE_IN:
    case IDT_FADE_OUT:
    case IDT_FADE_OUT_BACK:
    case IDT_FADE_OUT_EXIT:
    case IDT_FADE_OUT_CUSTOM:
      return true;
    default:
      return false;
  }
}

void EraseWithSurface(HDC dc, const MemorySurface& surface) { surface.PaintOpaque(dc); }

void ComposeBase(MemorySurface& surface, HDC reference, int imageId, bool blend) {
  kit::CImage image;
  LoadPngResource(&image, imageId);
  surface.Create(reference, image.GetWidth(), image.GetHeight());
  if (image.IsNull()) return;
  if (blend) {
    // A fresh surface is black; the small dialogs' rounded corners are cut away by their regions.
    image.AlphaBlend(surface.DC(), 0, 0, image.GetWidth(), image.GetHeight(), 0, 0, image.GetWidth(),
                     image.GetHeight());
  } else {
    const RECT all = {0, 0, image.GetWidth(), image.GetHeight()};
    image.Draw(surface.DC(), all, all);
  }
}

void BlendLayer(MemorySurface& surface, int imageId, int x, int y, int w, int h, bool premultiply) {
  kit::CImage image;
  LoadPngResource(&image, imageId);
  if (image.IsNull()) return;
  if (premultiply) PremultiplyAlpha(image);
  image.AlphaBlend(surface.DC(), x, y, w, h, 0, 0, w, h);
}
