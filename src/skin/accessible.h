// The skinned windows as the accessibility services see them. A skinned control is a STATIC window with a window
// name of its own ("PngButton"), which the platform would announce as it is; so each window answers WM_GETOBJECT for
// its client area with an accessible object of ours that gives its name in the product's words, its role and its
// state (skin/accessibility.h) and performs its default action. Everything else (parent, children, navigation, hit
// tests) the object leaves to the platform's standard object of the same window.
//
// The platform's annotation service (IAccPropServices) would do for the names alone, but not for roles of our own
// controls, and Wine's answers every call with E_NOTIMPL (tests/wine_skin measures it), so the object is the one way.
// oleacc.dll is loaded the first time an assistive program asks: a run without one never loads it.
#pragma once

#include <windows.h>

#include "kit/text.h"

#include "kit/handles.h"
#include "kit/window.h"
#include "skin/accessibility.h"

// What a window tells the accessibility services; asked afresh on every question, on the window's own thread.
struct AccessibleDescription {
  AccessibleFacts facts;
  kit::WideText name;
  kit::WideText value;
};

// A window's side of its accessible object: how it describes itself and performs its default action. Plain
// function pointers: the controls keep exactly the virtual operations of their base.
struct AccessibleSource {
  void* self = nullptr;
  AccessibleDescription (*describe)(void* self) = nullptr;
  bool (*act)(void* self) = nullptr;  // performs the default action; false when the window has none
};

class CAccessibleObject;

// Answers WM_GETOBJECT for a window's client area (OBJID_CLIENT) with the window's accessible object, made on the
// first request and kept while the window lives. Other objects, and every request when oleacc.dll cannot be loaded,
// are left to the platform (`answered` false). Disconnect cuts the object off from the window (also at destruction):
// an assistive program that still holds it then gets errors, never a window that is gone.
class AccessibleServer {
 public:
  AccessibleServer();
  ~AccessibleServer();
  AccessibleServer(const AccessibleServer&) = delete;
  AccessibleServer& operator=(const AccessibleServer&) = delete;

  LRESULT Answer(HWND window, WPARAM wParam, LPARAM lParam, const AccessibleSource& source, bool& answered);
  void Disconnect();

 private:
  ComPtr<CAccessibleObject> m_pObject;  // holds one reference
};

// Mixin of a window class T that answers for itself, with
//   AccessibleDescription DescribeForAccessibility();
//   bool DoAccessibleAction();   (false: no default action)
template <class T>
class CAccessibleWindow {
 public:
  BEGIN_MSG_MAP(CAccessibleWindow)
    MESSAGE_HANDLER(WM_GETOBJECT, OnGetObject)
    MESSAGE_HANDLER(WM_NCDESTROY, OnAccessibleNcDestroy)
  END_MSG_MAP()

 protected:
  LRESULT OnGetObject(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    AccessibleSource source;
    source.self = static_cast<T*>(this);
    source.describe = [](void* self) { return static_cast<T*>(self)->DescribeForAccessibility(); };
    source.act = [](void* self) { return static_cast<T*>(self)->DoAccessibleAction(); };
    bool answered = false;
    const LRESULT result = m_accessible.Answer(static_cast<T*>(this)->m_hWnd, wParam, lParam, source, answered);
    if (!answered) bHandled = FALSE;
    return result;
  }

  LRESULT OnAccessibleNcDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    m_accessible.Disconnect();
    bHandled = FALSE;
    return 0;
  }

  AccessibleServer m_accessible;
};

// The facts that every window can tell about itself: shown (with its parents), enabled, holding the focus.
AccessibleFacts WindowFacts(HWND window, AccessibleKind kind);

// A window of a system class (the path field, the message text) named for the accessibility services: subclassed so
// that it answers WM_GETOBJECT like the skinned windows, with the kind and name given here, and its text as its value
// when `textIsValue`. The subclass goes with this object or with the window, whichever goes first.
class AccessibleSystemControl {
 public:
  AccessibleSystemControl() = default;
  ~AccessibleSystemControl() { Detach(); }
  AccessibleSystemControl(const AccessibleSystemControl&) = delete;
  AccessibleSystemControl& operator=(const AccessibleSystemControl&) = delete;

  void Attach(HWND control, AccessibleKind kind, kit::WideText name, bool textIsValue);
  void Detach();

 private:
  static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR self);
  AccessibleDescription Describe() const;

  HWND m_hWnd = nullptr;
  AccessibleKind m_kind = AccessibleKind::Text;
  kit::WideText m_strName;
  bool m_bTextIsValue = false;
  AccessibleServer m_server;
};

// Tells the assistive programs that listen that a window's state (a check box ticked) or value (the percentage)
// changed, so that they can say so at once.
void NotifyAccessibleState(HWND window);
void NotifyAccessibleValue(HWND window);
