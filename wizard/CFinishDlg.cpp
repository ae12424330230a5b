/*
 * Runs the closing notice on two timers, one after the other. Showing the window starts the
 * fade-in, whose last tick starts the fade-out, and both work on m_nFadeStep. The background is
 * composed once at initialisation and only copied on an erase.
 */
#include "wizard/CFinishDlg.h"

#include "engine/launches.h"
#include "skin/frame.h"
#include "wizard/page_flow.h"

namespace {
constexpr UINT kFadeInMs = 20;
constexpr UINT kFadeOutMs = 66;
constexpr DWORD kPeakHoldMs = 500;
}  // namespace

void CFinishDlg::BuildBackground() {
  HDC dc = GetDC(m_hWnd);
  ComposeBase(m_background, dc, 225, true);
  ReleaseDC(m_hWnd, dc);
}

LRESULT CFinishDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  PlaceFrame(m_hWnd, 306, 93, true, nullptr);
  SetFrameRegion(m_hWnd, Octagon::Finish);
  BuildBackground();
  SetFrameIcons(m_hWnd);
  return TRUE;
}

LRESULT CFinishDlg::OnEraseBkgnd(UINT, WPARAM wParam, LPARAM, BOOL&) {
  EraseWithSurface(reinterpret_cast<HDC>(wParam), m_background);
  return 1;
}

LRESULT CFinishDlg::OnShowWindow(UINT, WPARAM wParam, LPARAM, BOOL&) {
  // Hiding the window in OnTimer sends this message too, with wParam 0; the test keeps that from
  // starting another fade.
  if (wParam != 0) StartFade(m_hWnd, m_nFadeStep, IDT_FADE_IN, kFadeInMs);
  return 1;
}

LRESULT CFinishDlg::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL&) {
  if (wParam == IDT_FADE_IN) {
    if (FadeTick(m_hWnd, m_nFadeStep, IDT_FADE_IN, FadeKind::FinishIn)) {
      StartFade(m_hWnd, m_nFadeStep, IDT_FADE_OUT, kFadeOutMs);
    }
  } else if (wParam == IDT_FADE_OUT) {
    if (m_nFadeStep == 0) Sleep(kPeakHoldMs);  // the notice stays at its peak for a moment
    if (FadeTick(m_hWnd, m_nFadeStep, IDT_FADE_OUT, FadeKind::FinishOut)) {
      ShowWindow(SW_HIDE);
      LaunchClient(L"velora.exe");
      // Does not return, so the client has to be launched before it.
      EndProgram(0);
    }
  }
  return 0;
}
