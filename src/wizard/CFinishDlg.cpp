#include "wizard/CFinishDlg.h"

#include "checks/running_client.h"
#include "engine/launches.h"
#include "wizard/page_flow.h"

namespace {
constexpr UINT kFadeInMs = 20;
constexpr UINT kFadeOutMs = 66;
constexpr DWORD kPeakHoldMs = 500;
}  // namespace

LRESULT CFinishDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  PlaceFrame(m_hWnd, 306, 93, true, nullptr);
  SetFrameRegion(m_hWnd, Octagon::Finish);
  BuildBackgroundNow();
  SetFrameIcons(m_hWnd);
  return TRUE;
}

AccessibleDescription CFinishDlg::DescribeForAccessibility() {
  AccessibleDescription description;
  description.facts = WindowFacts(m_hWnd, AccessibleKind::Page);
  description.name = SkinImageWords(IDB_FINISH_BACKGROUND);
  return description;
}

LRESULT CFinishDlg::OnShowWindow(UINT, WPARAM wParam, LPARAM, BOOL&) {
  if (wParam != 0) StartFadeIn(kFadeInMs);
  return 1;
}

void CFinishDlg::OnFadeEnd(UINT_PTR timer) {
  if (timer == IDT_FADE_IN) {
    Sleep(kPeakHoldMs);  // the notice stays at its peak for a moment
    StartFadeOut(IDT_FADE_OUT, kFadeOutMs);
  } else if (timer == IDT_FADE_OUT) {
    ShowWindow(SW_HIDE);
    LaunchClient(m_job, kClientExeName);
    EndProgram(kExitWizardEnded);
  }
}

void CFinishDlg::ComposeBackground(HDC dc) { ComposeBase(m_background, dc, IDB_FINISH_BACKGROUND, true); }
