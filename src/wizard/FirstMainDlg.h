// The welcome page: licence consent, one-click install, the way to the custom-install page. The modeless window
// of the main thread; it lives, hidden or shown, for the whole run.
#pragma once

#include "kit/dialog.h"
#include "kit/message_loop.h"
#include "resources/resource.h"
#include "skin/accessible.h"
#include "skin/buttons.h"
#include "skin/frame.h"
#include "skin/keyboard.h"
#include "skin/statics.h"

constexpr WPARAM BackShowCode = 50000;  // WM_SHOWWINDOW wParam of the custom page's return message

class FirstMainDlg : public kit::CDialogImpl<FirstMainDlg>,
                     public kit::CUpdateUI<FirstMainDlg>,
                     public CFrameBackground<FirstMainDlg>,
                     public CFrameDrag<FirstMainDlg>,
                     public CFrameFade<FirstMainDlg>,
                     public CFrameKeys<FirstMainDlg>,
                     public CAccessibleWindow<FirstMainDlg>,
                     public kit::CMessageFilter,
                     public kit::CIdleHandler {
 public:
  // Its background: the skin images it stands on and the words it draws on them (CFrameBackground).
  void ComposeBackground(HDC dc);
  enum { IDD = IDD_FIRST_MAIN_DLG };

  // Starts decoding the images the page shows when it opens (DecodedSkinImages::DecodeAhead), so that opening it
  // only copies them.
  static void DecodeImagesAhead(DecodedSkinImages& images);

  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnIdle() override;

  AccessibleDescription DescribeForAccessibility();
  bool DoAccessibleAction() { return false; }

  BEGIN_MSG_MAP(FirstMainDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    CHAIN_MSG_MAP(CFrameBackground<FirstMainDlg>)
    CHAIN_MSG_MAP(CFrameDrag<FirstMainDlg>)
    CHAIN_MSG_MAP(CFrameFade<FirstMainDlg>)
    CHAIN_MSG_MAP(CFrameKeys<FirstMainDlg>)
    CHAIN_MSG_MAP(CAccessibleWindow<FirstMainDlg>)
  END_MSG_MAP()

 private:
  friend CFrameFade<FirstMainDlg>;

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnShowWindow(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);

  void OnQuickInstall();
  void OnCustomInstall();
  void OpenLicence();
  void ConfirmQuit();
  void OnFadeEnd(UINT_PTR timer);

  CAlphaImage m_logo;
  CAlphaImage m_notice;
  CPngButton m_quickInstall;
  CPngButton m_minimise;
  CPngButton m_close;
  CCheckButton m_consent;
  CTextButton m_licence;
  CPngButton m_customInstall;
  // Set while the page hands over to another page: repeated clicks meanwhile are ignored.
  bool m_bLeaving = false;
};
