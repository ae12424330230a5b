#include "skin/statics.h"

#include <cwchar>

#include "skin/skin_math.h"

RECT PlaceOnParent(HWND control) {
  RECT rect = {};
  GetWindowRect(control, &rect);
  POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  HWND parent = GetParent(control);
  if (ScreenToClient(parent, &corners[0])) ScreenToClient(parent, &corners[1]);
  return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

namespace {

// An image with words reads as text (its words, from the word table); one without, as a graphic.
AccessibleDescription DescribeImage(HWND hWnd, int pngId) {
  AccessibleDescription description;
  description.name = SkinImageWords(pngId);
  description.facts = WindowFacts(hWnd, description.name.empty() ? AccessibleKind::Graphic : AccessibleKind::Text);
  return description;
}

}  // namespace

// ---- CAlphaImage --------------------------------------------------------------------------------------------

HWND CAlphaImage::Create(HWND parent, const RECT& rect, const wchar_t* name, DWORD style, DWORD exStyle, int id,
                         int pngId) {
  m_nPngId = pngId;
  m_nWidth = rect.right - rect.left;
  m_nHeight = rect.bottom - rect.top;
  HWND hWnd = CStaticWindowImpl::Create(parent, rect, name, style, exStyle, static_cast<UINT>(id),
                                        reinterpret_cast<LPVOID>(static_cast<INT_PTR>(pngId)));
  if (hWnd != nullptr) BuildImage();
  return hWnd;
}

void CAlphaImage::BuildImage() {
  const RECT place = PlaceOnParent(m_hWnd);
  m_surface.CreateFor(m_hWnd, m_nWidth, m_nHeight);
  // The page background is image 201 drawn at (0,0), so the backdrop is the piece of it under the control.
  LoadPngResource(&m_backdrop, IDB_PAGE_BACKGROUND);
  m_backdrop.BitBlt(m_surface.DC(), 0, 0, m_nWidth, m_nHeight, place.left, place.top, SRCCOPY);
  LoadPngResource(&m_overlay, m_nPngId);
  if (m_overlay.IsNull()) return;
  PremultiplyAlpha(m_overlay);
  m_overlay.AlphaBlend(m_surface.DC(), 0, 0, m_nWidth, m_nHeight, 0, 0, m_nWidth, m_nHeight);
}

AccessibleDescription CAlphaImage::DescribeForAccessibility() { return DescribeImage(m_hWnd, m_nPngId); }

LRESULT CAlphaImage::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  PaintSurfaceToWindow(m_hWnd, m_surface, false, true);
  return 0;
}

// ---- CNormalImage -------------------------------------------------------------------------------------------

HWND CNormalImage::Create(HWND parent, const RECT& rect, const wchar_t* name, DWORD style, DWORD exStyle, int id,
                          int pngId) {
  m_nPngId = pngId;
  m_nWidth = rect.right - rect.left;
  m_nHeight = rect.bottom - rect.top;
  HWND hWnd = CStaticWindowImpl::Create(parent, rect, name, style, exStyle, static_cast<UINT>(id),
                                        reinterpret_cast<LPVOID>(static_cast<INT_PTR>(pngId)));
  if (hWnd != nullptr) BuildImage();
  return hWnd;
}

void CNormalImage::BuildImage() {
  m_surface.CreateFor(m_hWnd, m_nWidth, m_nHeight);
  m_surface.Fill(kSkinWhite);
  kit::CImage image;
  LoadPngResource(&image, m_nPngId);
  if (!image.IsNull()) image.AlphaBlend(m_surface.DC(), 0, 0, m_nWidth, m_nHeight, 0, 0, m_nWidth, m_nHeight);
}

AccessibleDescription CNormalImage::DescribeForAccessibility() { return DescribeImage(m_hWnd, m_nPngId); }

LRESULT CNormalImage::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  PaintSurfaceToWindow(m_hWnd, m_surface, true, true);
  return 0;
}

// ---- CPercentStatic -----------------------------------------------------------------------------------------

HWND CPercentStatic::Create(HWND parent, const RECT& rect, const wchar_t* name, DWORD style, DWORD exStyle, int id,
                            LPVOID createParam) {
  return CStaticWindowImpl::Create(parent, rect, name, style, exStyle, static_cast<UINT>(id), createParam);
}

LRESULT CPercentStatic::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  RECT client = {};
  GetClientRect(&client);
  m_nWidth = client.right - client.left;
  m_nHeight = client.bottom - client.top;
  m_rcOnPage = PlaceOnParent(m_hWnd);
  m_surface.CreateFor(m_hWnd, m_nWidth, m_nHeight);
  LoadPngResource(&m_backdrop, IDB_PAGE_BACKGROUND);
  m_font = CreateSkinFont(30);
  m_fontSelection = SelectionScope(m_surface.DC(), m_font.get());
  SetBkMode(m_surface.DC(), TRANSPARENT);
  SetTextColor(m_surface.DC(), RGB(200, 225, 200));
  // The STATIC procedure still sees WM_CREATE after us.
  bHandled = FALSE;
  return 0;
}

void CPercentStatic::SetPercent(int value) {
  value = ClampPercent(value);
  const bool changed = value != m_nPercent;
  m_nPercent = value;
  wsprintfW(m_szText, L"%d", value);  // a clamped percent: at most 3 digits
  m_backdrop.BitBlt(m_surface.DC(), 0, 0, m_nWidth, m_nHeight, m_rcOnPage.left, m_rcOnPage.top, SRCCOPY);
  TextOutW(m_surface.DC(), PercentTextX(value), 0, m_szText, static_cast<int>(std::wcslen(m_szText)));
  // Drawn in WM_PAINT like every other control: the page's timer sets the figure, the window system decides when it
  // reaches the screen.
  InvalidateRect(m_hWnd, nullptr, FALSE);
  if (changed) NotifyAccessibleValue(m_hWnd);
}

AccessibleDescription CPercentStatic::DescribeForAccessibility() {
  AccessibleDescription description;
  description.facts = WindowFacts(m_hWnd, AccessibleKind::Progress);
  description.name = m_strAccessibleName;
  description.value = PercentValue(m_nPercent);
  return description;
}

LRESULT CPercentStatic::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  PaintSurfaceToWindow(m_hWnd, m_surface, false, true);
  return 0;
}
