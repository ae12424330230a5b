// Our small window and dialog kit: a window handle wrapper, message maps, dialogs from templates and windows
// over a superclass of the system STATIC class.
#pragma once

#include <windows.h>

namespace kit {

HINSTANCE ModuleInstance();

// Every class with a message map answers this; `handled` result means the message is consumed with `result`.
class CMessageMap {
 public:
  virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD dwMsgMapID = 0) = 0;

 protected:
  ~CMessageMap() = default;
};

// A window handle with the few helpers the wizard uses. Owns nothing.
class CWindow {
 public:
  HWND m_hWnd = nullptr;

  CWindow() = default;
  explicit CWindow(HWND hWnd) : m_hWnd(hWnd) {}
  operator HWND() const { return m_hWnd; }
  bool IsWindow() const { return m_hWnd != nullptr && ::IsWindow(m_hWnd); }

  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  BOOL MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) { return ::MoveWindow(m_hWnd, x, y, w, h, repaint); }
  BOOL GetWindowRect(RECT* rect) const { return ::GetWindowRect(m_hWnd, rect); }
  BOOL GetClientRect(RECT* rect) const { return ::GetClientRect(m_hWnd, rect); }
  UINT_PTR SetTimer(UINT_PTR id, UINT ms) { return ::SetTimer(m_hWnd, id, ms, nullptr); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  HWND GetParent() const { return ::GetParent(m_hWnd); }
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::PostMessageW(m_hWnd, msg, wParam, lParam);
  }
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessageW(m_hWnd, msg, wParam, lParam);
  }
  BOOL SetWindowText(const wchar_t* text) { return ::SetWindowTextW(m_hWnd, text); }
  BOOL Invalidate(BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, erase); }

  // Centres the window over `reference` (else its owner) when that is visible and not minimised, otherwise over
  // the work area of the nearest monitor; then keeps it inside that monitor's work area.
  BOOL CenterWindow(HWND reference = nullptr);
};

// Replaces the window procedure of a window of this process; returns the previous one. The only place where a
// window procedure travels as an integer: every caller hands over a WNDPROC, so a procedure of another type (a
// missing CALLBACK is a different calling convention on 32-bit Windows) does not compile.
inline WNDPROC SetWindowProc(HWND hWnd, WNDPROC proc) {
  return reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
}

// Centring arithmetic, shared with the tests: the top-left corner for a window of size w x h centred on `over`
// and kept inside `work`.
POINT CenteredPosition(const RECT& over, const RECT& work, int w, int h);

}  // namespace kit

// Message-map macros. Handlers have the form LRESULT OnX(UINT msg, WPARAM, LPARAM, BOOL& bHandled); clearing
// bHandled passes the message on to the next entry, the chained map and finally the default processing.
#define BEGIN_MSG_MAP(theClass)                                                                   \
 public:                                                                                          \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, \
                            DWORD dwMsgMapID = 0) {                                               \
    BOOL bHandled = TRUE;                                                                         \
    (void)hWnd;                                                                                   \
    (void)dwMsgMapID;                                                                             \
    (void)bHandled;

#define MESSAGE_HANDLER(msg, func)                  \
  if (uMsg == (msg)) {                              \
    bHandled = TRUE;                                \
    lResult = func(uMsg, wParam, lParam, bHandled); \
    if (bHandled) return TRUE;                      \
  }

#define CHAIN_MSG_MAP(theChainClass) \
  if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

#define END_MSG_MAP() \
  return FALSE;       \
  }
