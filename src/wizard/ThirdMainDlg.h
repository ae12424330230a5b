// The progress page: runs the install job and a paced progress display, told by a posted message when the worker
// has ended, then opens the finish notice.
#pragma once

#include <cstdint>

#include "engine/install_job.h"
#include "kit/dialog.h"
#include "kit/handles.h"
#include "resources/resource.h"
#include "skin/accessible.h"
#include "skin/frame.h"
#include "skin/keyboard.h"
#include "skin/statics.h"
#include "wizard/progress_model.h"

class ThirdMainDlg : public kit::CDialogImpl<ThirdMainDlg>,
                     public CFrameBackground<ThirdMainDlg>,
                     public CFrameDrag<ThirdMainDlg>,
                     public CFrameFade<ThirdMainDlg>,
                     public CFrameKeys<ThirdMainDlg>,
                     public CAccessibleWindow<ThirdMainDlg> {
 public:
  // Its background: the skin images it stands on and the words it draws on them (CFrameBackground).
  void ComposeBackground(HDC dc);
  enum { IDD = IDD_THIRD_MAIN_DLG };
  // What DoModal gives back when the page ended at once because the install worker could not be started. Every other
  // way out of the page ends the process.
  static constexpr INT_PTR kNoWorkerResult = 3;
  // Posted to the page by the install job's notice once the worker has ended.
  static constexpr UINT kWorkerDoneMessage = WM_APP + 1;

  AccessibleDescription DescribeForAccessibility();
  bool DoAccessibleAction() { return false; }

  BEGIN_MSG_MAP(ThirdMainDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(kWorkerDoneMessage, OnWorkerDone)
    CHAIN_MSG_MAP(CFrameBackground<ThirdMainDlg>)
    CHAIN_MSG_MAP(CFrameDrag<ThirdMainDlg>)
    CHAIN_MSG_MAP(CFrameFade<ThirdMainDlg>)
    CHAIN_MSG_MAP(CFrameKeys<ThirdMainDlg>)
    CHAIN_MSG_MAP(CAccessibleWindow<ThirdMainDlg>)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)  // the progress ticks: every timer the fades pass on
  END_MSG_MAP()

 private:
  friend CFrameFade<ThirdMainDlg>;

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnShowWindow(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnWorkerDone(UINT, WPARAM, LPARAM, BOOL&);
  void BuildProgressPieces();
  void PaintBar(HDC dc);
  void OnProgressTick();
  void EndIncomplete(std::uint8_t failures);
  void OnFadeEnd(UINT_PTR timer);

  CAlphaImage m_logo;
  CAlphaImage m_banner;
  CNormalImage m_barEnd;
  CPercentStatic m_percent;
  MemorySurface m_heads[3];
  MemorySurface m_fill;
  ProgressModel m_progress;
  bool m_workerDone = false;  // set by the worker's posted message, read by the pacing ticks
  InstallJob m_job;  // made when the page opens; the worker reads it until it ends, the finish notice after that
};

// Opens the progress page over `page`, whose fade-out (timer fadeTimer) has begun. It comes back only when the
// installation could not start (the progress page or its worker could not be made): `page` is then shown again, and
// the user is told.
void RunProgressPage(HWND page, UINT_PTR fadeTimer);
