// Child windows over a superclass of the system "STATIC" class: the STATIC class's settings under a class name
// of our own, our window procedure first, and every message that T's map does not handle passed on to the
// STATIC procedure.
#pragma once

#include <windows.h>

#include <cwchar>

#include "kit/window.h"

namespace kit {

namespace detail {
// The object whose window is being created on this thread; picked up by the first message of the new window.
inline thread_local void* g_creatingWindow = nullptr;
}  // namespace detail

template <class T>
class CStaticWindowImpl : public CWindow, public CMessageMap {
 public:
  // The window goes with its object. It is detached first: the derived part (and its message map) is gone
  // by now, so its last messages go straight to the STATIC procedure.
  virtual ~CStaticWindowImpl() {
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) {
      SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
      ::DestroyWindow(m_hWnd);
    }
  }
  virtual WNDPROC GetWindowProc() { return WindowProc; }
  virtual void OnFinalMessage(HWND) {}

  // style 0 means WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN.
  HWND Create(HWND parent, const RECT& rect, const wchar_t* name, DWORD style, DWORD exStyle, UINT id,
              LPVOID createParam) {
    const ATOM atom = RegisterSuperclass();
    if (atom == 0) return nullptr;
    if (style == 0) style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    detail::g_creatingWindow = this;
    HWND hWnd = CreateWindowExW(exStyle, MAKEINTATOM(atom), name, style, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                ModuleInstance(), createParam);
    detail::g_creatingWindow = nullptr;
    return hWnd;
  }

 private:
  static WNDPROC& SuperProc() {
    static WNDPROC proc = nullptr;
    return proc;
  }

  // Registered once per control class and process, the first time a control of the class is created.
  static ATOM RegisterSuperclass() {
    static ATOM atom = 0;
    if (atom != 0) return atom;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(nullptr, L"STATIC", &wc)) return 0;
    SuperProc() = wc.lpfnWndProc;
    // Unique per control class and module: the address of this instantiation's own static, an object (a
    // function's address would need a cast between function and object pointers).
    static wchar_t name[64];
    wsprintfW(name, L"VeloraSkin:%08lX:%08lX", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(ModuleInstance())),
              static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(&atom)));  // at most 29 characters
    wc.lpszClassName = name;
    wc.lpfnWndProc = StartWindowProc;
    wc.hInstance = ModuleInstance();
    wc.style &= ~CS_GLOBALCLASS;
    atom = RegisterClassExW(&wc);
    return atom;
  }

  static LRESULT CALLBACK StartWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CStaticWindowImpl*>(detail::g_creatingWindow);
    detail::g_creatingWindow = nullptr;
    if (self == nullptr) return CallWindowProcW(SuperProc(), hWnd, msg, wParam, lParam);
    self->m_hWnd = hWnd;
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    const WNDPROC proc = self->GetWindowProc();
    SetWindowProc(hWnd, proc);
    return proc(hWnd, msg, wParam, lParam);
  }

  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CStaticWindowImpl*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    LRESULT result = 0;
    if (self == nullptr || !self->ProcessWindowMessage(hWnd, msg, wParam, lParam, result, 0)) {
      result = CallWindowProcW(SuperProc(), hWnd, msg, wParam, lParam);
    }
    if (msg == WM_NCDESTROY && self != nullptr) {
      SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
      self->m_hWnd = nullptr;
      self->OnFinalMessage(hWnd);
    }
    return result;
  }
};

}  // namespace kit
