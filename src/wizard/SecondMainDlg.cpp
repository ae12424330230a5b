#include "wizard/SecondMainDlg.h"

#include "checks/install_path.h"
#include "kit/cp936.h"
#include "kit/handles.h"
#include "setup/interface_texts.h"
#include "setup/setup_config.h"
#include "skin/CCommonDlg.h"
#include "skin/skin_math.h"
#include "wizard/CQuitDlg.h"
#include "wizard/FirstMainDlg.h"
#include "wizard/ThirdMainDlg.h"
#include "wizard/page_flow.h"
#include "wizard/path_box.h"

namespace {
enum ControlId : int {
  kMinimiseId = 2001,
  kCloseId = 2002,
  kBrowseId = 2007,
  kNextId = 2008,
  kAutoRunId = 2009,
  kShortcutsId = 2010,
  kBackId = 2011,
};
}  // namespace

DWORD WINAPI CustomPageThread(LPVOID welcomeWindow) {
  // The folder dialog of this page needs COM on its thread.
  ComScope com;
  SecondMainDlg page(static_cast<HWND>(welcomeWindow));
  if (page.DoModal(::GetActiveWindow()) == -1) {
    // The page could not be opened: the welcome page comes back instead of a process with no window.
    RECT rect = {};
    GetWindowRect(static_cast<HWND>(welcomeWindow), &rect);
    PostMessageW(static_cast<HWND>(welcomeWindow), WM_SHOWWINDOW, BackShowCode,
                 static_cast<LPARAM>(PackCorner(rect.left, rect.top)));
  }
  return 0;
}

LRESULT SecondMainDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  PlaceFrame(m_hWnd, 550, 400, true, m_hWelcome);
  SetWindowText(Widen936(kit::Text(g_Setup.WindowTitle)).c_str());
  SetFrameIcons(m_hWnd);

  m_logo.Create(m_hWnd, RECT{13, 13, 233, 48}, L"LOGO", kControlStyle, 0, kPictureId, IDB_LOGO);
  m_minimise.Create(m_hWnd, RECT{480, 13, 510, 33}, L"minisizeButton", kButtonStyle, 0, kMinimiseId,
                    IDB_MINIMISE_BUTTON);
  m_close.Create(m_hWnd, RECT{510, 13, 540, 33}, L"minisizeButton", kButtonStyle, 0, kCloseId, IDB_CLOSE_BUTTON);
  m_next.Create(m_hWnd, RECT{350, 230, 494, 278}, L"installButton", kButtonStyle, 0, kNextId, IDB_INSTALL_BUTTON);
  m_browse.Create(m_hWnd, RECT{421, 145, 497, 177}, L"installButton", kButtonStyle, 0, kBrowseId, IDB_BROWSE_BUTTON);
  m_shortcuts.Create(m_hWnd, RECT{105, 215, 240, 230}, L"quicklaunch", kButtonStyle, 0, kShortcutsId, kShortcutsLabel);
  m_autoRun.Create(m_hWnd, RECT{105, 240, 240, 255}, L"autorun", kButtonStyle, 0, kAutoRunId, kAutoRunLabel);
  m_hPathEdit =
      CreateWindowExW(0, L"EDIT", L"pathEdit", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 118, 152, 294, 23, m_hWnd,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPathEditId)), kit::ModuleInstance(), nullptr);
  m_pathFont = CreateSkinFont(16);
  ::SendMessageW(m_hPathEdit, WM_SETFONT, reinterpret_cast<WPARAM>(m_pathFont.get()), TRUE);
  m_back.Create(m_hWnd, RECT{20, 360, 70, 384}, L"backButton", kButtonStyle, 0, kBackId, IDB_BACK_BUTTON);

  ::SetWindowTextW(m_hPathEdit, Widen936(kit::Text(g_Setup.InstallDir)).c_str());
  if (g_Setup.Options.HideShortcutOption) m_shortcuts.ShowWindow(SW_HIDE);  // still ticked, still read

  // The install button is the default control; Enter keeps its own commit (WM_COMMAND IDOK below), which is how
  // Enter presses it. Tab walks the clickable controls and the path field, which a keyboard needs to reach.
  m_next.SetDefault(true);
  SetFocusCycle({m_minimise, m_close, m_hPathEdit, m_browse, m_shortcuts, m_autoRun, m_next, m_back});
  m_pathAccessible.Attach(m_hPathEdit, AccessibleKind::EditField, kInstallPathLabel, true);
  return TRUE;
}

AccessibleDescription SecondMainDlg::DescribeForAccessibility() {
  AccessibleDescription description;
  description.facts = WindowFacts(m_hWnd, AccessibleKind::Page);
  description.name = Widen936(kit::Text(g_Setup.WindowTitle));
  return description;
}

LRESULT SecondMainDlg::OnLButtonUp(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  if (wParam != 0) return 0;
  switch (lParam) {
    case kMinimiseId:
      ShowWindow(SW_MINIMIZE);
      break;
    case kCloseId:
      ConfirmQuit();
      break;
    case kBrowseId:
      if (!m_bLeaving) BrowseInstallDir(m_hWnd, m_hPathEdit, ShowCommonMessage);
      break;
    case kNextId:
      Commit(false);
      break;
    case kBackId:
      GoBack();
      break;
    default:
      break;
  }
  return 0;
}

void SecondMainDlg::Commit(bool fromEnterKey) {
  if (m_bLeaving) return;
  const PathBoxText box = ReadPathBox(m_hPathEdit);
  const CheckResult check = fromEnterKey ? CheckCustomInstallEnter(box.text, ShowCommonMessage)
                                         : CheckCustomInstall(box.text, ShowCommonMessage);
  if (check.outcome == CheckOutcome::EndProgram) EndProgram(check.exitCode);
  if (check.outcome != CheckOutcome::Passed) return;

  m_bLeaving = true;
  g_Setup.Options.CreateShortcuts = m_shortcuts.IsChecked() ? 1 : 0;
  g_Setup.Options.AutoRun = m_autoRun.IsChecked() ? 1 : 0;
  StartFadeOut(IDT_FADE_OUT);
  RunProgressPage(m_hWnd, IDT_FADE_OUT);
  m_bLeaving = false;
}

void SecondMainDlg::GoBack() {
  if (m_bLeaving) return;
  m_bLeaving = true;
  RECT rect = {};
  GetWindowRect(&rect);
  ::PostMessageW(m_hWelcome, WM_SHOWWINDOW, BackShowCode, static_cast<LPARAM>(PackCorner(rect.left, rect.top)));
  StartFadeOut(IDT_FADE_OUT_BACK);
}

void SecondMainDlg::ConfirmQuit() {
  if (m_bLeaving) return;
  CQuitDlg quit;
  if (quit.DoModal(::GetActiveWindow()) != CQuitDlg::kQuit) return;
  m_bLeaving = true;
  StartFadeOut(IDT_FADE_OUT_EXIT);
}

void SecondMainDlg::OnFadeEnd(UINT_PTR timer) {
  switch (timer) {
    case IDT_FADE_OUT:
      ShowWindow(SW_HIDE);
      break;
    case IDT_FADE_OUT_EXIT:
      EndProgram(kExitWizardEnded);
      break;
    case IDT_FADE_OUT_BACK:
      EndDialog(kBackResult);
      break;
    default:
      break;
  }
}

LRESULT SecondMainDlg::OnShowWindow(UINT, WPARAM wParam, LPARAM, BOOL&) {
  if (wParam != 0) StartFadeIn();
  return 0;
}

LRESULT SecondMainDlg::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  ConfirmQuit();
  return 0;
}

LRESULT SecondMainDlg::OnCtlColorEdit(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (reinterpret_cast<HWND>(lParam) != m_hPathEdit) {
    bHandled = FALSE;
    return 0;
  }
  HDC dc = reinterpret_cast<HDC>(wParam);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(41, 57, 85));
  return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
}

LRESULT SecondMainDlg::OnCommand(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (id == kPathEditId && code == EN_CHANGE) {
    ::InvalidateRect(m_hPathEdit, nullptr, TRUE);
  } else if (id == IDOK) {
    Commit(true);
  } else {
    bHandled = FALSE;
  }
  return 0;
}

void SecondMainDlg::ComposeBackground(HDC dc) {
  ComposeBase(m_background, dc, IDB_PAGE_BACKGROUND, false);
  BlendLayer(m_background, IDB_PATH_FRAME, 110, 145, 311, 32, true);
  DrawSkinText(m_background.DC(), 50, 150, kInstallPathLabel, 16, RGB(41, 57, 85));
}
