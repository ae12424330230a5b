// The progress page: runs the install worker and a paced progress display, then opens the finish notice.
#pragma once

#include "kit/dialog.h"
#include "skin/frame.h"
#include "skin/statics.h"
#include "wizard/progress_model.h"

// Messages that its own entries do not handle go on to CThirdBkgnd. The bar's DC and surfaces are
// made in OnInitDialog and reused by PaintBar from then on.
class ThirdMainDlg : public kit::CDialogImpl<ThirdMainDlg>, public CThirdBkgnd<ThirdMainDlg> {
 public:
  enum { IDD = 131 };
  ~ThirdMainDlg() override;

  BEGIN_MSG_MAP(ThirdMainDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    CHAIN_MSG_MAP(CThirdBkgnd<ThirdMainDlg>)
  END_MSG_MAP()

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnShowWindow(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
  void BuildProgressPieces();
  void PaintBar();
  void OnProgressTick();

  CAlphaImage m_logo;
  CAlphaImage m_banner;
  CNormalImage m_barEnd;
  CPercentStatic m_percent;
  // Indexed by m_progress.HeadFrame, which must stay within 0 to 2.
  MemorySurface m_heads[3];
  MemorySurface m_fill;
  HDC m_barDC = nullptr;
  ProgressModel m_progress;
  // Shared by the fade-in and the fade-out; the second starts only after the first has finished.
  int m_nFadeStep = 0;
};
