// The program's message box: one OK button (kMessageOk) or a yes/no pair (kMessageYesNo), returning kAnswerFirst or
// kAnswerSecond.
#pragma once

#include "kit/text.h"

#include "kit/dialog.h"
#include "kit/handles.h"
#include "kit/message_style.h"
#include "resources/resource.h"
#include "skin/accessible.h"
#include "skin/buttons.h"
#include "skin/frame.h"
#include "skin/keyboard.h"

class CCommonDlg : public kit::CDialogImpl<CCommonDlg>,
                   public CCommonBkgnd<CCommonDlg>,
                   public CFrameDrag<CCommonDlg>,
                   public CFrameKeys<CCommonDlg>,
                   public CAccessibleWindow<CCommonDlg> {
 public:
  enum { IDD = IDD_COMMON_DLG };
  static constexpr int kTextId = 1001;

  // backgroundId: the skin image behind the text; the uninstaller passes its own, titled for uninstalling.
  CCommonDlg(const wchar_t* text, int style, int backgroundId = IDB_DIALOG_BACKGROUND);
  int BackgroundImage() const { return m_nBackgroundId; }

  AccessibleDescription DescribeForAccessibility();
  bool DoAccessibleAction() { return false; }

  BEGIN_MSG_MAP(CCommonDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
    CHAIN_MSG_MAP(CCommonBkgnd<CCommonDlg>)
    CHAIN_MSG_MAP(CFrameDrag<CCommonDlg>)
    CHAIN_MSG_MAP(CFrameKeys<CCommonDlg>)
    CHAIN_MSG_MAP(CAccessibleWindow<CCommonDlg>)
  END_MSG_MAP()

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCtlColorStatic(UINT, WPARAM, LPARAM, BOOL&);

  kit::WideText m_strText;
  int m_nStyle;
  int m_nBackgroundId;
  UniqueFont m_font;  // the text control's, which does not own it
  CPngButton m_first;
  CPngButton m_second;
  AccessibleSystemControl m_textAccessible;  // the message, as text
};

// The program's message box as the checks ask through it (an AskUser of checks/ask_user.h): a CCommonDlg owned by the
// calling thread's active window (none at start-up). Returns kAnswerFirst for the first button, kAnswerSecond for
// the other.
int ShowCommonMessage(const wchar_t* text, int style);
