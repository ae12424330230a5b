#include "wizard/FirstMainDlg.h"

#include <shellapi.h>

#include <cstdlib>

#include "checks/install_path.h"
#include "checks/reports.h"
#include "checks/running_client.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "setup/interface_texts.h"
#include "setup/setup_config.h"
#include "skin/CCommonDlg.h"
#include "skin/skin_math.h"
#include "wizard/CQuitDlg.h"
#include "wizard/SecondMainDlg.h"
#include "wizard/ThirdMainDlg.h"
#include "wizard/page_flow.h"

namespace {
constexpr int kPageWidth = 550;
constexpr int kPageHeight = 400;

enum ControlId : int {
  kQuickInstallId = 2000,
  kMinimiseId = 2001,
  kCloseId = 2002,
  kCustomInstallId = 2003,
  kConsentId = 2004,
  kLicenceId = 2005,
};
}  // namespace

BOOL FirstMainDlg::PreTranslateMessage(MSG* pMsg) { return IsDialogMessageW(m_hWnd, pMsg); }

BOOL FirstMainDlg::OnIdle() { return FALSE; }

void FirstMainDlg::DecodeImagesAhead(DecodedSkinImages& images) {
  images.DecodeAhead({IDB_PAGE_BACKGROUND, IDB_LOGO, IDB_WELCOME_NOTICE, IDB_QUICK_INSTALL_BUTTON, IDB_MINIMISE_BUTTON,
                      IDB_CLOSE_BUTTON, IDB_CHECK_BOX, IDB_CUSTOM_INSTALL_BUTTON});
}

LRESULT FirstMainDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  // Before anything is visible: a running client is asked to close, or the user ends the program here.
  if (CloseRunningClientWindows(ShowCommonMessage)) EndProgram(kExitWizardEnded);

  PlaceFrame(m_hWnd, kPageWidth, kPageHeight, true, nullptr);
  SetWindowText(Widen936(kit::Text(g_Setup.WindowTitle)).c_str());
  SetFrameIcons(m_hWnd);

  if (kit::CMessageLoop* loop = kit::_Module.GetMessageLoop()) {
    loop->AddMessageFilter(this);
    loop->AddIdleHandler(this);
  }
  UIAddChildWindowContainer(m_hWnd);

  m_logo.Create(m_hWnd, RECT{13, 13, 233, 48}, L"LOGO", kControlStyle, 0, kPictureId, IDB_LOGO);
  m_notice.Create(m_hWnd, RECT{35, 160, 275, 280}, L"NOTICE", kControlStyle, 0, kPictureId, IDB_WELCOME_NOTICE);
  m_quickInstall.Create(m_hWnd, RECT{300, 170, 504, 236}, L"PngButton", kButtonStyle, 0, kQuickInstallId,
                        IDB_QUICK_INSTALL_BUTTON);
  m_minimise.Create(m_hWnd, RECT{480, 13, 510, 33}, L"minisizeButton", kButtonStyle, 0, kMinimiseId,
                    IDB_MINIMISE_BUTTON);
  m_close.Create(m_hWnd, RECT{510, 13, 540, 33}, L"closeButton", kButtonStyle, 0, kCloseId, IDB_CLOSE_BUTTON);
  m_consent.Create(m_hWnd, RECT{300, 250, 390, 265}, L"checkButton", kButtonStyle, 0, kConsentId, kConsentLabel);
  m_licence.Create(m_hWnd, RECT{395, 249, 450, 265}, L"protocol", kButtonStyle, 0, kLicenceId, kLicenceLinkText);
  m_customInstall.Create(m_hWnd, RECT{450, 360, 530, 384}, L"customInstall", kButtonStyle, 0, kCustomInstallId,
                         IDB_CUSTOM_INSTALL_BUTTON);
  // Enter presses the one-click install when no other control has the focus; Tab walks the clickable controls.
  m_quickInstall.SetDefault(true);
  SetFocusCycle({m_quickInstall, m_minimise, m_close, m_consent, m_licence, m_customInstall});

  LoadPreviousInstallDir();
  return TRUE;
}

LRESULT FirstMainDlg::OnLButtonUp(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  if (wParam != 0) return 0;  // a plain mouse release on the page
  switch (lParam) {
    case kQuickInstallId:
      OnQuickInstall();
      break;
    case kMinimiseId:
      ShowWindow(SW_MINIMIZE);
      break;
    case kCloseId:
      ConfirmQuit();
      break;
    case kCustomInstallId:
      OnCustomInstall();
      break;
    case kLicenceId:
      OpenLicence();
      break;
    default:
      break;
  }
  return 0;
}

void FirstMainDlg::OnQuickInstall() {
  if (m_bLeaving) return;
  const CheckResult check = CheckQuickInstall(m_consent.IsChecked(), ShowCommonMessage);
  if (check.outcome == CheckOutcome::EndProgram) EndProgram(check.exitCode);
  if (check.outcome != CheckOutcome::Passed) return;

  m_bLeaving = true;
  SendInstallReport(g_Setup.QuickReportArgs);
  g_Setup.Options.AutoRun = 0;
  StartFadeOut(IDT_FADE_OUT);
  RunProgressPage(m_hWnd, IDT_FADE_OUT);
  m_bLeaving = false;
}

void FirstMainDlg::OnCustomInstall() {
  if (m_bLeaving) return;
  if (!m_consent.IsChecked()) {
    ShowCommonMessage(kConsentMissingMessage, kMessageOk);
    return;
  }
  m_bLeaving = true;
  g_Setup.Options.AutoRun = 1;
  StartFadeOut(IDT_FADE_OUT_CUSTOM);
  DWORD threadId = 0;
  // Nobody waits for the thread: its handle goes at the end of this function.
  const UniqueHandle thread(CreateThread(nullptr, 0, CustomPageThread, m_hWnd, 0, &threadId));
  if (!thread) {
    BringPageBack(m_hWnd, IDT_FADE_OUT_CUSTOM);
    m_bLeaving = false;
  }
}

void FirstMainDlg::OpenLicence() {
  wchar_t url[2048];
  if (!Widen936(g_Setup.LicenceUrl, url, 2048)) return;
  ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOWNORMAL);
}

void FirstMainDlg::ConfirmQuit() {
  if (m_bLeaving) return;
  CQuitDlg quit;
  if (quit.DoModal(m_hWnd) != CQuitDlg::kQuit) return;
  m_bLeaving = true;
  StartFadeOut(IDT_FADE_OUT_EXIT);
}

void FirstMainDlg::OnFadeEnd(UINT_PTR timer) {
  switch (timer) {
    case IDT_FADE_OUT:
    case IDT_FADE_OUT_CUSTOM:
      ShowWindow(SW_HIDE);
      break;
    case IDT_FADE_OUT_EXIT:
      EndProgram(kExitWizardEnded);
      break;
    default:
      break;
  }
}

LRESULT FirstMainDlg::OnShowWindow(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  if (wParam == BackShowCode) {
    // The custom page came back: appear where it was, from invisible.
    int left = 0, top = 0;
    UnpackCorner(static_cast<std::uint32_t>(lParam), left, top);
    MoveWindow(left, top, kPageWidth, kPageHeight, TRUE);
    ShowWindow(SW_SHOW);
    m_bLeaving = false;
    StartFadeIn();
  } else if (wParam != 0) {
    StartFadeIn();
  }
  return 0;
}

LRESULT FirstMainDlg::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  ConfirmQuit();
  return 0;
}

LRESULT FirstMainDlg::OnCommand(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  // Enter, as the dialog manager reports it: the default control is pressed, as a click would. Escape (IDCANCEL)
  // does nothing here, as before.
  if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
    m_quickInstall.Press();
  } else {
    bHandled = FALSE;
  }
  return 0;
}

AccessibleDescription FirstMainDlg::DescribeForAccessibility() {
  AccessibleDescription description;
  description.facts = WindowFacts(m_hWnd, AccessibleKind::Page);
  description.name = Widen936(kit::Text(g_Setup.WindowTitle));
  return description;
}

LRESULT FirstMainDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
  if (kit::CMessageLoop* loop = kit::_Module.GetMessageLoop()) {
    loop->RemoveMessageFilter(this);
    loop->RemoveIdleHandler(this);
  }
  return 0;
}

void FirstMainDlg::ComposeBackground(HDC dc) { ComposeBase(m_background, dc, IDB_PAGE_BACKGROUND, false); }
