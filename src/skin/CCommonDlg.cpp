#include "skin/CCommonDlg.h"

int ShowCommonMessage(const wchar_t* text, int style) {
  CCommonDlg dialog(text, style);
  return static_cast<int>(dialog.DoModal(GetActiveWindow()));
}

CCommonDlg::CCommonDlg(const wchar_t* text, int style, int backgroundId)
    : m_strText(text != nullptr ? text : L""), m_nStyle(style), m_nBackgroundId(backgroundId) {}

LRESULT CCommonDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  PlaceFrame(m_hWnd, 300, 150, false, nullptr);
  SetFrameRegion(m_hWnd, Octagon::Small);
  BuildBackgroundNow();
  HWND text =
      CreateWindowExW(0, L"STATIC", m_strText.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER, 30, 25, 240, 65, m_hWnd,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)), kit::ModuleInstance(), nullptr);
  if (m_nStyle == kMessageYesNo) {
    m_first.Create(m_hWnd, RECT{70, 100, 142, 126}, L"continue", kButtonStyle, 0, 1, IDB_YES_BUTTON);
    m_second.Create(m_hWnd, RECT{160, 100, 232, 126}, L"quit", kButtonStyle, 0, 2, IDB_NO_BUTTON);
  } else {
    m_first.Create(m_hWnd, RECT{114, 100, 186, 126}, L"continue", kButtonStyle, 0, 1, IDB_OK_BUTTON);
  }
  m_font = CreateSkinFont(14);
  ::SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.get()), TRUE);
  m_textAccessible.Attach(text, AccessibleKind::Text, m_strText, false);
  // Enter presses the first button (OK, or yes), as the system's message box does by default.
  m_first.SetDefault(true);
  SetFocusCycle({m_first, m_second}, ::GetWindow(m_hWnd, GW_OWNER));
  // The message opens with the focus on that button, as the system's message box does (the dialog manager would
  // give it to the text, made first): a screen reader says which answer Enter gives, and Space gives it too.
  ::SetFocus(m_first);
  return FALSE;
}

LRESULT CCommonDlg::OnCommand(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  // Enter presses the default button; nothing else answers the message.
  bHandled = PressOnEnter(wParam, m_first) ? TRUE : FALSE;
  return 0;
}

AccessibleDescription CCommonDlg::DescribeForAccessibility() {
  AccessibleDescription description;
  description.facts = WindowFacts(m_hWnd, AccessibleKind::Page);
  description.name = m_strText;
  return description;
}

LRESULT CCommonDlg::OnLButtonUp(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  if (wParam != 0) return 0;  // a plain mouse release on the dialog itself
  EndDialog(lParam == 1 ? kAnswerFirst : kAnswerSecond);
  return 0;
}

LRESULT CCommonDlg::OnCtlColorStatic(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  HDC dc = reinterpret_cast<HDC>(wParam);
  SetBkMode(dc, TRANSPARENT);
  if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == kTextId) SetTextColor(dc, RGB(13, 150, 13));
  return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}
