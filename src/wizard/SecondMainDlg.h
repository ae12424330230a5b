// The custom-install page: the install directory, the start-with-Windows option, back and commit. Runs modally
// on a thread of its own, one per visit.
#pragma once

#include "kit/dialog.h"
#include "kit/handles.h"
#include "resources/resource.h"
#include "skin/accessible.h"
#include "skin/buttons.h"
#include "skin/frame.h"
#include "skin/keyboard.h"
#include "skin/statics.h"

class SecondMainDlg : public kit::CDialogImpl<SecondMainDlg>,
                      public CFrameBackground<SecondMainDlg>,
                      public CFrameDrag<SecondMainDlg>,
                      public CFrameFade<SecondMainDlg>,
                      public CFrameKeys<SecondMainDlg>,
                      public CAccessibleWindow<SecondMainDlg> {
 public:
  // Its background: the skin images it stands on and the words it draws on them (CFrameBackground).
  void ComposeBackground(HDC dc);
  enum { IDD = IDD_SECOND_MAIN_DLG };
  static constexpr int kPathEditId = 2006;
  static constexpr INT_PTR kBackResult = 2011;

  explicit SecondMainDlg(HWND welcome) : m_hWelcome(welcome) {}

  AccessibleDescription DescribeForAccessibility();
  bool DoAccessibleAction() { return false; }

  BEGIN_MSG_MAP(SecondMainDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_CTLCOLOREDIT, OnCtlColorEdit)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    CHAIN_MSG_MAP(CFrameBackground<SecondMainDlg>)
    CHAIN_MSG_MAP(CFrameDrag<SecondMainDlg>)
    CHAIN_MSG_MAP(CFrameFade<SecondMainDlg>)
    CHAIN_MSG_MAP(CFrameKeys<SecondMainDlg>)
    CHAIN_MSG_MAP(CAccessibleWindow<SecondMainDlg>)
  END_MSG_MAP()

 private:
  friend CFrameFade<SecondMainDlg>;

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnShowWindow(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCtlColorEdit(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL&);

  void Commit(bool fromEnterKey);
  void GoBack();
  void ConfirmQuit();
  void OnFadeEnd(UINT_PTR timer);

  HWND m_hWelcome;
  CAlphaImage m_logo;
  CPngButton m_minimise;
  CPngButton m_close;
  CPngButton m_next;
  CPngButton m_browse;
  CCheckButton m_shortcuts;
  CCheckButton m_autoRun;
  HWND m_hPathEdit = nullptr;
  UniqueFont m_pathFont;                     // the path box's, which does not own it
  AccessibleSystemControl m_pathAccessible;  // the path box named by its label
  CPngButton m_back;
  bool m_bLeaving = false;
};

// Runs one visit of the custom-install page; the parameter is the welcome window.
DWORD WINAPI CustomPageThread(LPVOID welcomeWindow);
