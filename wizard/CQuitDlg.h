// Asks whether the user really wants to cancel the installation: 1 continue, 2 quit (after the cancel report).
#pragma once

#include "kit/dialog.h"
#include "skin/buttons.h"
#include "skin/surface.h"

class CQuitDlg : public kit::CDialogImpl<CQuitDlg> {
 public:
  enum { IDD = 100 };
  // Each value is both the id given to a button and the result passed to EndDialog, so changing
  // one changes both uses.
  enum Result { kContinue = 1, kQuit = 2 };

  BEGIN_MSG_MAP(CQuitDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
  END_MSG_MAP()

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
  void BuildBackground();

  MemorySurface m_background;
  CPngButton m_continue;
  CPngButton m_quit;
  // Set when quitting begins and never cleared: from then on OnLButtonUp ignores both buttons,
  // continue included.
  bool m_bEnding = false;
};
