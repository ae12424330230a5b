#include "wizard/CQuitDlg.h"

#include "checks/reports.h"
#include "setup/interface_texts.h"
#include "setup/setup_config.h"

LRESULT CQuitDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  PlaceFrame(m_hWnd, 300, 150, false, nullptr);
  SetFrameRegion(m_hWnd, Octagon::Small);
  BuildBackgroundNow();
  m_continue.Create(m_hWnd, RECT{70, 80, 142, 106}, L"continue", kButtonStyle, 0, kContinue, IDB_CONTINUE_BUTTON);
  m_quit.Create(m_hWnd, RECT{160, 80, 232, 106}, L"quit", kButtonStyle, 0, kQuit, IDB_QUIT_BUTTON);
  // Enter continues the installation, the safe answer, as the first button of a message box is its default.
  m_continue.SetDefault(true);
  SetFocusCycle({m_continue, m_quit}, ::GetWindow(m_hWnd, GW_OWNER));
  return TRUE;
}

LRESULT CQuitDlg::OnCommand(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  // Enter presses the default button; nothing else answers the question.
  bHandled = PressOnEnter(wParam, m_continue) ? TRUE : FALSE;
  return 0;
}

AccessibleDescription CQuitDlg::DescribeForAccessibility() {
  AccessibleDescription description;
  description.facts = WindowFacts(m_hWnd, AccessibleKind::Page);
  description.name = kCancelQuestion;
  return description;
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

// The small dialog's image blended onto a black surface: its rounded corners are cut away by its region.
void CQuitDlg::ComposeBackground(HDC dc) {
  ComposeBase(m_background, dc, IDB_DIALOG_BACKGROUND, true);
  if (m_background.IsValid()) DrawSkinText(m_background.DC(), 70, 40, kCancelQuestion, 14, RGB(13, 150, 13));
}
