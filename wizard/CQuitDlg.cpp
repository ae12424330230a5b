/*
 * Puts the question and two buttons on a composed background and ends with the chosen Result.
 * Erasing only copies the finished surface. OnLButtonUp makes the decision, and its quit path also
 * sends the cancel report.
 */
#include "wizard/CQuitDlg.h"

#include "checks/reports.h"
#include "setup/setup_config.h"
#include "skin/frame.h"

namespace {
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | SS_NOTIFY;
}

void CQuitDlg::BuildBackground() {
  HDC dc = GetDC(m_hWnd);
  ComposeBase(m_background, dc, 215, true);
  ReleaseDC(m_hWnd, dc);
  // The text becomes part of the surface, so an erase brings it back together with the background.
  // Without a valid surface the question is not drawn.
  if (m_background.valid()) {
    DrawSkinText(m_background.dc(), 70, 40, L"您确定取消安装Velora吗？", 14, RGB(13, 150, 13));
  }
}

LRESULT CQuitDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  PlaceFrame(m_hWnd, 300, 150, false, nullptr);
  SetFrameRegion(m_hWnd, Octagon::Small);
  BuildBackground();
  // Both buttons are 72 by 26 (142 - 70, 106 - 80), with 18 pixels between them.
  m_continue.Create(m_hWnd, RECT{70, 80, 142, 106}, L"continue", kButtonStyle, 0, kContinue, 217);
  m_quit.Create(m_hWnd, RECT{160, 80, 232, 106}, L"quit", kButtonStyle, 0, kQuit, 216);
  return TRUE;
}

LRESULT CQuitDlg::OnEraseBkgnd(UINT, WPARAM wParam, LPARAM, BOOL&) {
  EraseWithSurface(reinterpret_cast<HDC>(wParam), m_background);
  return 1;
}

LRESULT CQuitDlg::OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  StartDrag(m_hWnd, lParam);
  bHandled = FALSE;
  return 0;
}

LRESULT CQuitDlg::OnLButtonUp(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  if (wParam != 0 || m_bEnding) return 0;
  if (lParam == kContinue) {
    EndDialog(kContinue);
    return 0;
  }
  // The report is sent before the dialog closes; a second click meanwhile must not send another.
  m_bEnding = true;
  SendInstallReport(g_Setup.CancelReportArgs);
  EndDialog(kQuit);
  return 0;
}
