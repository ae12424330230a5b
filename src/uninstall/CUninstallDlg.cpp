/*
 * Shows how far the removal has come while a worker thread does it. OnInitDialog builds the
 * background, draws the empty bar, then starts the worker and a timer. Each tick reads the job's
 * counters, which the worker advances, and redraws the bar on the background surface. The dialog
 * ends with kWorkerDone once the worker has finished, or at once with kNoWorker when no thread
 * could be made.
 */
#include "uninstall/CUninstallDlg.h"

#include "uninstall/uninstall_plan.h"

namespace {

constexpr UINT kPollMs = 30;
constexpr RECT kBar = {30, 92, 270, 100};
constexpr COLORREF kCaptionColour = RGB(13, 150, 13);  // the text colour of the setup program's messages
constexpr COLORREF kTrackColour = RGB(214, 236, 222);
constexpr COLORREF kFillColour = RGB(31, 170, 89);

}  // namespace

void CUninstallDlg::ComposeBackground(HDC reference) {
  ComposeBase(m_background, reference, IDB_UNINSTALL_BACKGROUND, true);
  if (m_background.IsValid()) DrawSkinText(m_background.DC(), 30, 50, kProgressCaption, 14, kCaptionColour);
}

void CUninstallDlg::DrawBar(int filled) {
  // An unchanged width is skipped, so most ticks need not repaint; m_nFilled starts at -1 so that
  // the first DrawBar(0) still draws the track.
  if (!m_background.IsValid() || filled == m_nFilled) return;
  m_nFilled = filled;
  const int width = kBar.right - kBar.left;
  const int height = kBar.bottom - kBar.top;
  m_background.Fill(kBar.left, kBar.top, width, height, kTrackColour);
  if (filled > 0) m_background.Fill(kBar.left, kBar.top, filled, height, kFillColour);
  InvalidateRect(m_hWnd, &kBar, TRUE);
}

LRESULT CUninstallDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  PlaceFrame(m_hWnd, 300, 150, false, nullptr);
  SetFrameRegion(m_hWnd, Octagon::Small);
  SetFrameIcons(m_hWnd);
  // Not drawn (the frame has no caption), but the taskbar and screen readers show it.
  SetWindowText(kProgressCaption);
  BuildBackgroundNow();
  DrawBar(0);
  DWORD threadId = 0;
  m_worker.reset(CreateThread(nullptr, 0, UninstallWorker, &m_job, 0, &threadId));
  if (!m_worker) {
    EndDialog(kNoWorker);  // the caller runs the removal itself
    return TRUE;
  }
  SetTimer(IDT_PROGRESS, kPollMs);
  return TRUE;
}

LRESULT CUninstallDlg::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  if (wParam != IDT_PROGRESS) {
    bHandled = FALSE;
    return 0;
  }
  const int total = m_job.total > 0 ? m_job.total : 1;
  int done = m_job.done.load(std::memory_order_relaxed);
  if (done > total) done = total;
  if (done < 0) done = 0;
  // The bar is 240 pixels wide: 5 of 20 steps give 240 * 5 / 20 = 60. Multiplying first, in 64
  // bits, keeps the fraction without overflow.
  DrawBar(static_cast<int>(static_cast<long long>(kBar.right - kBar.left) * done / total));
  // Acquire pairs with the worker's release store, so what it wrote to the job before is visible
  // here.
  if (m_job.finished.load(std::memory_order_acquire)) {
    KillTimer(IDT_PROGRESS);
    WaitForSingleObject(m_worker.get(), INFINITE);  // its last action was the flag: it ends at once
    EndDialog(kWorkerDone);
  }
  return 0;
}
