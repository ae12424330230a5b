// The keyboard on the skinned windows, on top of the platform's dialog manager (IsDialogMessage), which already turns
// Tab into WM_NEXTDLGCTL, Enter into the window's IDOK and Escape into IDCANCEL:
//   CFrameKeys<T>    a window's focus cycle: Tab and Shift+Tab walk its controls in reading order, and the focus mark
//                    shows once the keyboard has moved the focus in the window (or in the window that opened it);
//   CControlKeys<T>  a clickable control: it takes the focus, Enter and Space press it, and it draws its focus mark.
// The rules they follow are skin/focus_keys.h. The mouse is not involved: a click still never moves the focus.
#pragma once

#include <windows.h>

#include <initializer_list>

#include "kit/window.h"
#include "skin/focus_keys.h"

// Whether `window` shows focus marks now (it answers WM_QUERYUISTATE, as CFrameKeys does).
bool ShowsFocusMarks(HWND window);

// The focus mark: a dotted frame of the skin's green and white, inside `rect`, seen on the light and on the dark
// parts of the page alike.
void DrawFocusMark(HDC dc, const RECT& rect);

// Takes a focus mark away: the parent paints its background again under the control, and the control itself.
void EraseFocusMark(HWND control);

// Mixin of a clickable control T with
//   static constexpr ControlKind kKeyKind;
//   void Press();                 what a click does, minus the look of the mouse over it
//   void Paint(bool inPaint);     paints the control with its focus mark when ShowsFocusMark()
template <class T>
class CControlKeys {
 public:
  BEGIN_MSG_MAP(CControlKeys)
    MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
  END_MSG_MAP()

  // The window's default control: Enter on it is the window's own Enter.
  void SetDefault(bool isDefault) { m_bDefault = isDefault; }
  bool IsDefault() const { return m_bDefault; }

  bool ShowsFocusMark() const {
    HWND self = Self()->m_hWnd;
    return self != nullptr && GetFocus() == self && ShowsFocusMarks(::GetParent(self));
  }

 protected:
  LRESULT OnGetDlgCode(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // Asked with the message the dialog manager is about to handle: the keys of the rules are ours to handle.
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (msg != nullptr && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR)) {
      const unsigned key = msg->message == WM_CHAR ? CharKey(msg->wParam) : static_cast<unsigned>(msg->wParam);
      if (ControlTakesKey(T::kKeyKind, m_bDefault, key)) return DLGC_WANTMESSAGE;
    }
    return DLGC_WANTARROWS;
  }

  LRESULT OnKeyDown(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    const unsigned key = static_cast<unsigned>(wParam);
    if (!ControlTakesKey(T::kKeyKind, m_bDefault, key)) {
      bHandled = FALSE;
      return 0;
    }
    const bool autoRepeat = (lParam & (1L << 30)) != 0;
    if (KeyPressesControl(T::kKeyKind, m_bDefault, key, autoRepeat)) Self()->Press();
    return 0;
  }

  LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL&) {
    Self()->Paint(false);
    return 0;
  }

  LRESULT OnKillFocus(UINT, WPARAM, LPARAM, BOOL&) {
    EraseFocusMark(Self()->m_hWnd);
    return 0;
  }

 private:
  // The characters that Enter and Space make, as the keys that made them.
  static unsigned CharKey(WPARAM ch) { return ch == L'\r' ? kKeyReturn : ch == L' ' ? kKeySpace : 0; }
  T* Self() { return static_cast<T*>(this); }
  const T* Self() const { return static_cast<const T*>(this); }

  bool m_bDefault = false;
};

// The most stops a window's focus cycle has (the custom page has eight).
constexpr int kMaxFocusStops = 8;

// Mixin of a window T (a dialog) whose controls take the focus. The dialog manager asks the window to move the
// focus (WM_NEXTDLGCTL) on Tab and Shift+Tab; the window answers with its own cycle, so that the pictures, which the
// manager would count as controls, are never focused, and the order is the reading order whatever the order in which
// the controls were made.
template <class T>
class CFrameKeys {
 public:
  BEGIN_MSG_MAP(CFrameKeys)
    MESSAGE_HANDLER(WM_NEXTDLGCTL, OnNextDlgCtl)
    MESSAGE_HANDLER(WM_QUERYUISTATE, OnQueryUiState)
  END_MSG_MAP()

 protected:
  // The stops of the cycle, taken in reading order (ReadingOrder) from where they lie on the window; stops that are
  // hidden or disabled when Tab is pressed are passed over, null ones left out. Focus marks show from the start
  // when `marksFrom` (the window that opened this one) shows them.
  void SetFocusCycle(std::initializer_list<HWND> stops, HWND marksFrom = nullptr) {
    HWND given[kMaxFocusStops] = {};
    FocusPlace places[kMaxFocusStops] = {};
    int count = 0;
    for (HWND stop : stops) {
      RECT rect = {};
      if (stop == nullptr || count == kMaxFocusStops || !::GetWindowRect(stop, &rect)) continue;
      MapWindowPoints(HWND_DESKTOP, static_cast<T*>(this)->m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
      given[count] = stop;
      places[count] = FocusPlace{rect.left, rect.top, rect.right, rect.bottom};
      ++count;
    }
    int order[kMaxFocusStops] = {};
    ReadingOrder(places, count, order);
    for (int i = 0; i < count; ++i) m_hFocusStops[i] = given[order[i]];
    m_nFocusStops = count;
    m_bFocusMarks = marksFrom != nullptr && ShowsFocusMarks(marksFrom);
  }

  LRESULT OnNextDlgCtl(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    if (LOWORD(lParam) != 0) {
      // A given control (the arrow keys from a picture): only a stop of the cycle takes the focus.
      HWND target = reinterpret_cast<HWND>(wParam);
      for (int i = 0; i < m_nFocusStops; ++i) {
        if (m_hFocusStops[i] == target && Usable(target)) MoveFocus(target);
      }
      return 0;
    }
    bool usable[kMaxFocusStops] = {};
    int current = -1;
    HWND focus = ::GetFocus();
    for (int i = 0; i < m_nFocusStops; ++i) {
      usable[i] = Usable(m_hFocusStops[i]);
      if (m_hFocusStops[i] == focus) current = i;
    }
    const int next = NextFocusStop(usable, m_nFocusStops, current, wParam != 0);
    if (next >= 0) MoveFocus(m_hFocusStops[next]);
    return 0;
  }

  LRESULT OnQueryUiState(UINT, WPARAM, LPARAM, BOOL&) { return UISF_HIDEACCEL | (m_bFocusMarks ? 0 : UISF_HIDEFOCUS); }

 private:
  static bool Usable(HWND stop) { return IsWindowVisible(stop) && IsWindowEnabled(stop); }

  void MoveFocus(HWND target) {
    const bool marksBefore = m_bFocusMarks;
    m_bFocusMarks = true;
    // A field is entered with its whole text selected, as the dialog manager does it: typing replaces it.
    if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(target, EM_SETSEL, 0, -1);
    if (::GetFocus() == target) {
      // No focus change to repaint it: the mark that has just come on is drawn here.
      if (!marksBefore) InvalidateRect(target, nullptr, FALSE);
      return;
    }
    ::SetFocus(target);
  }

  HWND m_hFocusStops[kMaxFocusStops] = {};
  int m_nFocusStops = 0;
  bool m_bFocusMarks = false;
};
