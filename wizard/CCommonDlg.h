// The program's message box: one OK button (style 0) or a yes/no pair (style 4), returning 6 or 7.
#pragma once

#include <string>

#include "checks/ask_user.h"
#include "kit/dialog.h"
#include "skin/buttons.h"
#include "skin/surface.h"

class CCommonDlg : public kit::CDialogImpl<CCommonDlg> {
 public:
  enum { IDD = 132 };
  static constexpr int kTextId = 1001;

  CCommonDlg(const wchar_t* text, int messageStyle);
  ~CCommonDlg() override;

  BEGIN_MSG_MAP(CCommonDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
  END_MSG_MAP()

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCtlColorStatic(UINT, WPARAM, LPARAM, BOOL&);
  void BuildBackground();

  std::wstring m_text;
  int MessageStyle;
  MemorySurface m_background;
  HFONT m_font = nullptr;
  CPngButton m_first;
  CPngButton m_second;
};

// The program's message box as the checks ask through it: a CCommonDlg owned by the calling thread's active window
// (none at start-up). Returns kAnswerFirst for the first button, kAnswerSecond for the other.
int ShowCommonMessage(const wchar_t* text, int style);
