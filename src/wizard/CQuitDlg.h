// Asks whether the user really wants to cancel the installation: 1 continue, 2 quit (after the cancel report).
#pragma once

#include "kit/dialog.h"
#include "resources/resource.h"
#include "skin/accessible.h"
#include "skin/buttons.h"
#include "skin/frame.h"
#include "skin/keyboard.h"

class CQuitDlg : public kit::CDialogImpl<CQuitDlg>,
                 public CFrameBackground<CQuitDlg>,
                 public CFrameDrag<CQuitDlg>,
                 public CFrameKeys<CQuitDlg>,
                 public CAccessibleWindow<CQuitDlg> {
 public:
  // Its background: the skin images it stands on and the words it draws on them (CFrameBackground).
  void ComposeBackground(HDC dc);
  enum { IDD = IDD_QUIT_DLG };
  enum Result { kContinue = 1, kQuit = 2 };

  AccessibleDescription DescribeForAccessibility();
  bool DoAccessibleAction() { return false; }

  BEGIN_MSG_MAP(CQuitDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    CHAIN_MSG_MAP(CFrameBackground<CQuitDlg>)
    CHAIN_MSG_MAP(CFrameDrag<CQuitDlg>)
    CHAIN_MSG_MAP(CFrameKeys<CQuitDlg>)
    CHAIN_MSG_MAP(CAccessibleWindow<CQuitDlg>)
  END_MSG_MAP()

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL&);

  CPngButton m_continue;
  CPngButton m_quit;
  bool m_bEnding = false;
};
