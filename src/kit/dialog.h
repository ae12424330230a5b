// Dialogs from the program's own templates, with the message map of the derived class T (T::IDD names the
// template). Modeless with Create, modal with DoModal.
#pragma once

#include <windows.h>

#include "kit/window.h"

namespace kit {

// What every dialog has whatever its template, the dialog procedure above all: one procedure for every dialog class
// instead of a copy of the same code per class.
class CDialogBase : public CWindow, public CMessageMap {
 public:
  // The slot order of the virtual operations: message map (in the derived class), destructor, dialog procedure
  // provider, final-message hook.
  virtual ~CDialogBase() = default;
  virtual DLGPROC GetDialogProc() { return DialogProc; }
  virtual void OnFinalMessage(HWND) {}

  BOOL EndDialog(INT_PTR result) { return ::EndDialog(m_hWnd, result); }
  BOOL DestroyWindow() { return ::DestroyWindow(m_hWnd); }
  bool IsModal() const { return m_bModal; }

 protected:
  // The dialog procedure's parameter: the object, as this base.
  LPARAM DialogParam() { return reinterpret_cast<LPARAM>(this); }

  bool m_bModal = false;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CDialogBase* self = nullptr;
    if (msg == WM_INITDIALOG) {
      self = reinterpret_cast<CDialogBase*>(lParam);
      self->m_hWnd = hWnd;
      SetWindowLongPtrW(hWnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    } else {
      self = reinterpret_cast<CDialogBase*>(GetWindowLongPtrW(hWnd, DWLP_USER));
    }
    if (self == nullptr) return FALSE;  // messages before WM_INITDIALOG go to the default processing

    LRESULT result = 0;
    const BOOL handled = self->ProcessWindowMessage(hWnd, msg, wParam, lParam, result, 0);
    if (msg == WM_NCDESTROY) {
      SetWindowLongPtrW(hWnd, DWLP_USER, 0);
      self->m_hWnd = nullptr;
      self->OnFinalMessage(hWnd);
    }
    if (!handled) return FALSE;
    switch (msg) {
      // These return their value directly; everything else goes through DWLP_MSGRESULT.
      case WM_INITDIALOG:
      case WM_CHARTOITEM:
      case WM_COMPAREITEM:
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORDLG:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORSCROLLBAR:
      case WM_CTLCOLORSTATIC:
      case WM_QUERYDRAGICON:
      case WM_VKEYTOITEM:
        return static_cast<INT_PTR>(result);
      default:
        if (msg != WM_NCDESTROY && ::IsWindow(hWnd)) SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
  }
};

template <class T>
class CDialogImpl : public CDialogBase {
 public:
  HWND Create(HWND parent, LPARAM = 0) {
    m_bModal = false;
    return CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(T::IDD), parent, GetDialogProc(), DialogParam());
  }

  INT_PTR DoModal(HWND parent = ::GetActiveWindow()) {
    m_bModal = true;
    return DialogBoxParamW(ModuleInstance(), MAKEINTRESOURCEW(T::IDD), parent, GetDialogProc(), DialogParam());
  }
};

}  // namespace kit
