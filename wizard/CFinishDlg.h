// The small topmost notice that the installation is complete: fades in to 153 of 255, waits, fades out, starts
// the installed client and ends the process with exit code 0.
#pragma once

#include "kit/dialog.h"
#include "skin/surface.h"

class CFinishDlg : public kit::CDialogImpl<CFinishDlg> {
 public:
  enum { IDD = 224 };

  BEGIN_MSG_MAP(CFinishDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
  END_MSG_MAP()

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnShowWindow(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
  void BuildBackground();

  MemorySurface m_background;
  int m_nFadeStep = 0;
};
