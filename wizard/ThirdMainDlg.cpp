/*
 * Takes the page through three timers in turn: fade-in, progress, fade-out. The install worker is
 * started in OnInitDialog, before the progress timer, and the page learns of its end by reading
 * InstallDone on each progress tick. Once the progress model reports the finish, the page fades
 * out and opens the notice, which ends the process. Ticks and WM_PAINT both draw the bar through
 * PaintBar.
 */
#include "wizard/ThirdMainDlg.h"

#include "engine/install_worker.h"
#include "kit/handles.h"
#include "setup/setup_config.h"
#include "wizard/CFinishDlg.h"

namespace {
constexpr UINT kFadeMs = 1;
constexpr UINT kProgressMs = 30;
constexpr DWORD kControlStyle = WS_CHILD | WS_VISIBLE;

// Blends the image into a surface of its own once, so that PaintBar needs only plain copies. An
// image that does not load leaves the surface without its picture.
void BlendPiece(MemorySurface& surface, HDC reference, int imageId, int w, int h) {
  surface.Create(reference, w, h);
  kit::CImage image;
  LoadPngResource(&image, imageId);
  if (!image.IsNull()) image.AlphaBlend(surface.dc(), 0, 0, w, h, 0, 0, w, h);
}
}  // namespace

ThirdMainDlg::~ThirdMainDlg() {
  if (m_barDC != nullptr && m_hWnd != nullptr) ReleaseDC(m_hWnd, m_barDC);
}

void ThirdMainDlg::BuildProgressPieces() {
  static const int kHeadImages[3] = {221, 222, 223};
  for (int i = 0; i < 3; ++i) BlendPiece(m_heads[i], m_barDC, kHeadImages[i], 20, 13);
  BlendPiece(m_fill, m_barDC, 219, 1, 13);
}

LRESULT ThirdMainDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  PlaceFrame(m_hWnd, 550, 400, true, nullptr);
  SetFrameIcons(m_hWnd);
  m_progress = ProgressModel{};
  m_barDC = GetDC(m_hWnd);  // kept for the life of the page: the bar is drawn on it
  // Uses m_barDC as the reference for its surfaces, so it must come after GetDC.
  BuildProgressPieces();

  m_logo.Create(m_hWnd, RECT{13, 13, 233, 48}, L"LOGO", kControlStyle, 0, 1000, 202);
  m_banner.Create(m_hWnd, RECT{30, 100, 500, 270}, L"LOGO", kControlStyle, 0, 1000, 226);
  // Created without WS_VISIBLE: the end piece is shown only when OnProgressTick sees the finish.
  m_barEnd.Create(m_hWnd, RECT{519, 341, 524, 354}, L"progress", WS_CHILD, 0, 1000, 220);
  m_percent.Create(m_hWnd, RECT{25, 270, 82, 310}, L"percentStatic", kControlStyle, 0, 0);
  m_percent.SetPercent(0);

  DWORD threadId = 0;
  // The handle is closed when this function returns, which does not stop the thread.
  UniqueHandle worker(CreateThread(nullptr, 0, InstallWorker, nullptr, 0, &threadId));
  m_progress.ProgressPosition = 0.0;
  return TRUE;
}

LRESULT ThirdMainDlg::OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  StartDrag(m_hWnd, lParam);
  bHandled = FALSE;
  return 0;
}

LRESULT ThirdMainDlg::OnShowWindow(UINT, WPARAM wParam, LPARAM, BOOL&) {
  if (wParam != 0) StartFade(m_hWnd, m_nFadeStep, IDT_FADE_IN, kFadeMs);
  return 0;
}

LRESULT ThirdMainDlg::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL&) {
  switch (wParam) {
    case IDT_FADE_IN:
      if (FadeTick(m_hWnd, m_nFadeStep, IDT_FADE_IN, FadeKind::PageIn)) SetTimer(IDT_PROGRESS, kProgressMs);
      break;
    case IDT_PROGRESS:
      OnProgressTick();
      break;
    case IDT_FADE_OUT:
      if (FadeTick(m_hWnd, m_nFadeStep, IDT_FADE_OUT, FadeKind::PageOut)) {
        // The page stays, fully transparent, under the notice until the process ends.
        CFinishDlg finish;
        finish.DoModal(::GetActiveWindow());
      }
      break;
    default:
      break;
  }
  return 0;
}

void ThirdMainDlg::OnProgressTick() {
  const ProgressTickResult tick = ProgressTick(m_progress, InstallDone.load(std::memory_order_acquire) != 0);
  if (tick.finished) {
    m_barEnd.ShowWindow(SW_SHOW);
    PaintBar();
    m_percent.SetPercent(100);
    KillTimer(IDT_PROGRESS);
    StartFade(m_hWnd, m_nFadeStep, IDT_FADE_OUT, kFadeMs);
    PaintBar();
    return;
  }
  if (tick.percentChanged) m_percent.SetPercent(tick.percent);
  PaintBar();
}

// Draws on m_barDC and not on ps.hdc, so a timer tick can draw even when no part of the window is
// invalid. BeginPaint still matters: it validates the update region, without which WM_PAINT would
// keep coming.
void ThirdMainDlg::PaintBar() {
  PAINTSTRUCT ps;
  BeginPaint(m_hWnd, &ps);
  const BarPaint bar = BarPaintFor(m_progress);
  if (bar.fillWidth > 0 && m_fill.valid()) {
    // The fill is one pixel wide: a fillWidth of 100 stretches it to 100 by 13.
    StretchBlt(m_barDC, kBarStartX, kBarTop, bar.fillWidth, 13, m_fill.dc(), 0, 0, 1, 13, SRCCOPY);
  }
  if (bar.drawHead && m_heads[m_progress.HeadFrame].valid()) {
    BitBlt(m_barDC, m_progress.BarEnd, kBarTop, 20, 13, m_heads[m_progress.HeadFrame].dc(), 0, 0, SRCCOPY);
  }
  EndPaint(m_hWnd, &ps);
}

LRESULT ThirdMainDlg::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  PaintBar();
  return 0;
}
