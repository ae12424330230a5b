#include "wizard/ThirdMainDlg.h"

#include "checks/path_rules.h"
#include "checks/running_client.h"
#include "engine/install_worker.h"
#include "engine/launches.h"
#include "kit/handles.h"
#include "setup/exit_codes.h"
#include "setup/interface_texts.h"
#include "setup/setup_config.h"
#include "skin/CCommonDlg.h"
#include "wizard/CFinishDlg.h"
#include "wizard/page_flow.h"

namespace {
constexpr UINT kProgressMs = 30;
constexpr DWORD kPostRetryMs = 10;

// The bar's strip on the page: the fill from its start, the head up to where it passes the end and a step beyond.
constexpr RECT kBarStrip = {kBarStartX, kBarTop, kBarEndX + 40, kBarTop + 13};

// The job's notice, on the worker's thread: the page is told by a message in its own queue. A full queue is waited
// out rather than leaving the display at 94 % for ever; a page that is gone needs no telling.
void TellPageWorkerDone(void* page) {
  const HWND window = static_cast<HWND>(page);
  while (!PostMessageW(window, ThirdMainDlg::kWorkerDoneMessage, 0, 0) && IsWindow(window)) Sleep(kPostRetryMs);
}

void BlendPiece(MemorySurface& surface, HDC reference, int imageId, int w, int h) {
  surface.Create(reference, w, h);
  kit::CImage image;
  LoadPngResource(&image, imageId);
  if (!image.IsNull()) image.AlphaBlend(surface.DC(), 0, 0, w, h, 0, 0, w, h);
}
}  // namespace

void ThirdMainDlg::BuildProgressPieces() {
  static const int kHeadImages[3] = {IDB_BAR_HEAD_0, IDB_BAR_HEAD_1, IDB_BAR_HEAD_2};
  const WindowDC reference(m_hWnd);
  for (int i = 0; i < 3; ++i) BlendPiece(m_heads[i], reference.get(), kHeadImages[i], 20, 13);
  BlendPiece(m_fill, reference.get(), IDB_BAR_FILL, 1, 13);
}

LRESULT ThirdMainDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  PlaceFrame(m_hWnd, 550, 400, true, nullptr);
  SetFrameIcons(m_hWnd);
  m_progress = ProgressModel{};
  m_workerDone = false;
  BuildProgressPieces();

  m_logo.Create(m_hWnd, RECT{13, 13, 233, 48}, L"LOGO", kControlStyle, 0, kPictureId, IDB_LOGO);
  m_banner.Create(m_hWnd, RECT{30, 100, 500, 270}, L"LOGO", kControlStyle, 0, kPictureId, IDB_PROGRESS_BANNER);
  m_barEnd.Create(m_hWnd, RECT{519, 341, 524, 354}, L"progress", WS_CHILD, 0, kPictureId, IDB_BAR_END);
  m_percent.Create(m_hWnd, RECT{25, 270, 82, 310}, L"percentStatic", kControlStyle, 0, 0);
  m_percent.SetPercent(0);
  m_percent.SetAccessibleName(kInstallingCaption);
  // Nothing here takes the focus: Tab stays where it is instead of wandering over the pictures.
  SetFocusCycle({});

  m_job = MakeInstallJob(g_Setup.InstallDir, g_Setup.Options);
  m_job.whenDone = InstallNotice{TellPageWorkerDone, m_hWnd};
  if (!StartInstall(m_job)) {
    // Without a worker the display would wait at 94 % forever: the page closes before it is ever shown, and the
    // page that opened it comes back and says so.
    EndDialog(kNoWorkerResult);
    return TRUE;
  }
  m_progress.ProgressPosition = 0.0;
  return TRUE;
}

AccessibleDescription ThirdMainDlg::DescribeForAccessibility() {
  AccessibleDescription description;
  description.facts = WindowFacts(m_hWnd, AccessibleKind::Page);
  description.name = kInstallingCaption;
  return description;
}

LRESULT ThirdMainDlg::OnShowWindow(UINT, WPARAM wParam, LPARAM, BOOL&) {
  if (wParam != 0) StartFadeIn();
  return 0;
}

LRESULT ThirdMainDlg::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL&) {
  if (wParam == IDT_PROGRESS) OnProgressTick();
  return 0;
}

LRESULT ThirdMainDlg::OnWorkerDone(UINT, WPARAM, LPARAM, BOOL&) {
  // Posted after InstallDone was set: this one read makes the worker's failures visible to the page complete. The
  // display still finishes at its own pace, on a later tick.
  m_workerDone = InstallDone.load(std::memory_order_acquire) != 0;
  return 0;
}

void ThirdMainDlg::OnFadeEnd(UINT_PTR timer) {
  if (timer == IDT_FADE_IN) {
    SetTimer(IDT_PROGRESS, kProgressMs);
  } else if (timer == IDT_FADE_OUT) {
    // The page stays, fully transparent, under the notice until the process ends.
    CFinishDlg finish(m_job);
    finish.DoModal(::GetActiveWindow());
    // The notice ends the process itself; it comes back here only when it could not be opened. The installation is
    // complete all the same: what the notice does at its end is done without it, rather than leaving this page
    // invisible for ever.
    LaunchClient(m_job, kClientExeName);
    EndProgram(kExitWizardEnded);
  }
}

void ThirdMainDlg::EndIncomplete(std::uint8_t failures) {
  // No completion notice and no client: the page stays in view under the message that names what is missing, and
  // the process ends as a silent installation with the same outcome does.
  KillTimer(IDT_PROGRESS);
  ShowCommonMessage(IncompleteInstallMessage(failures).c_str(), kMessageOk);
  // The payload or the record could not be completed and everything was put back: the same message (what was not
  // written), and the code that says nothing was changed.
  EndProgram((failures & kNothingChanged) != 0 ? kExitNothingChanged : kExitIncomplete);
}

void ThirdMainDlg::OnProgressTick() {
  const ProgressTickResult tick = ProgressTick(m_progress, m_workerDone);
  // The tick only moves the model; the bar is drawn when the page paints.
  ::InvalidateRect(m_hWnd, &kBarStrip, FALSE);
  if (tick.finished) {
    // The worker is done: its failures are complete.
    const std::uint8_t failures = InstallFailures.load(std::memory_order_relaxed);
    if (failures != 0) EndIncomplete(failures);
    m_barEnd.ShowWindow(SW_SHOW);
    m_percent.SetPercent(100);
    KillTimer(IDT_PROGRESS);
    StartFadeOut(IDT_FADE_OUT);
    return;
  }
  if (tick.percentChanged) m_percent.SetPercent(tick.percent);
}

void ThirdMainDlg::PaintBar(HDC dc) {
  const BarPaint bar = BarPaintFor(m_progress);
  if (bar.fillWidth > 0 && m_fill.IsValid()) {
    StretchBlt(dc, kBarStartX, kBarTop, bar.fillWidth, 13, m_fill.DC(), 0, 0, 1, 13, SRCCOPY);
  }
  if (bar.drawHead && m_heads[m_progress.HeadFrame].IsValid()) {
    BitBlt(dc, m_progress.BarEnd, kBarTop, 20, 13, m_heads[m_progress.HeadFrame].DC(), 0, 0, SRCCOPY);
  }
}

LRESULT ThirdMainDlg::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(m_hWnd, &ps);
  if (dc != nullptr) PaintBar(dc);
  EndPaint(m_hWnd, &ps);
  return 0;
}

void ThirdMainDlg::ComposeBackground(HDC dc) {
  ComposeBase(m_background, dc, IDB_PAGE_BACKGROUND, false);
  BlendLayer(m_background, IDB_PROGRESS_TRACK, 25, 340, 500, 15, true);
  BlendLayer(m_background, IDB_BAR_START, 26, 341, 5, 13, false);
  DrawSkinText(m_background.DC(), 85, 275, L"%", 22, RGB(200, 225, 200));
  DrawSkinText(m_background.DC(), 25, 310, kInstallingCaption, 13, RGB(200, 225, 200));
}

void RunProgressPage(HWND page, UINT_PTR fadeTimer) {
  ThirdMainDlg progress;
  progress.DoModal(::GetActiveWindow());
  BringPageBack(page, fadeTimer);
  ShowCommonMessage(kInstallNotStartedMessage, kMessageOk);
}
