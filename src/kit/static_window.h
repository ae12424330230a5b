// Child windows over a superclass of the system "STATIC" class: the STATIC class's settings under a class name
// of our own, our window procedure first, and every message that T's map does not handle passed on to the
// STATIC procedure.
#pragma once

#include <windows.h>

#include <cwchar>

#include "kit/window.h"

namespace kit {

namespace detail {
// The object whose window is being created on this thread, picked up by the first message of the new window: a slot
// of the thread's own storage, taken once per process (a C++ thread_local would bring the static runtime's
// emulation of thread storage, about 1.5 KiB of code and tables). A slot that cannot be had reads as no object: the
// control is then a plain STATIC window.
inline DWORD CreatingWindowSlot() {
  static const DWORD slot = TlsAlloc();
  return slot;
}

// The window procedures' work, the same for every control class: each class's own procedures hand it the STATIC
// procedure they were registered over.
class CStaticWindowBase : public CWindow, public CMessageMap {
 public:
  // The window goes with its object. It is detached first: the derived part (and its message map) is gone
  // by now, so its last messages go straight to the STATIC procedure.
  virtual ~CStaticWindowBase() {
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) {
      SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
      ::DestroyWindow(m_hWnd);
    }
  }
  virtual WNDPROC GetWindowProc() = 0;
  virtual void OnFinalMessage(HWND) {}

 protected:
  HWND CreateOfClass(ATOM atom, HWND parent, const RECT& rect, const wchar_t* name, DWORD style, DWORD exStyle, UINT id,
                     LPVOID createParam) {
    if (style == 0) style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    TlsSetValue(CreatingWindowSlot(), this);
    HWND hWnd = CreateWindowExW(exStyle, MAKEINTATOM(atom), name, style, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                ModuleInstance(), createParam);
    TlsSetValue(CreatingWindowSlot(), nullptr);
    return hWnd;
  }

  static LRESULT StartWindow(WNDPROC superProc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CStaticWindowBase*>(TlsGetValue(CreatingWindowSlot()));
    TlsSetValue(CreatingWindowSlot(), nullptr);
    if (self == nullptr) return CallWindowProcW(superProc, hWnd, msg, wParam, lParam);
    self->m_hWnd = hWnd;
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    const WNDPROC proc = self->GetWindowProc();
    SetWindowProc(hWnd, proc);
    return proc(hWnd, msg, wParam, lParam);
  }

  static LRESULT Dispatch(WNDPROC superProc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CStaticWindowBase*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    LRESULT result = 0;
    if (self == nullptr || !self->ProcessWindowMessage(hWnd, msg, wParam, lParam, result, 0)) {
      result = CallWindowProcW(superProc, hWnd, msg, wParam, lParam);
    }
    if (msg == WM_NCDESTROY && self != nullptr) {
      SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
      self->m_hWnd = nullptr;
      self->OnFinalMessage(hWnd);
    }
    return result;
  }
};
}  // namespace detail

template <class T>
class CStaticWindowImpl : public detail::CStaticWindowBase {
 public:
  WNDPROC GetWindowProc() override { return WindowProc; }

  // style 0 means WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN.
  HWND Create(HWND parent, const RECT& rect, const wchar_t* name, DWORD style, DWORD exStyle, UINT id,
              LPVOID createParam) {
    const ATOM atom = RegisterSuperclass();
    if (atom == 0) return nullptr;
    return CreateOfClass(atom, parent, rect, name, style, exStyle, id, createParam);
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
    return StartWindow(SuperProc(), hWnd, msg, wParam, lParam);
  }

  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Dispatch(SuperProc(), hWnd, msg, wParam, lParam);
  }
};

}  // namespace kit
