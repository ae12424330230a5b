// The borderless, skinned window frame shared by the wizard's windows and the message box: placement, octagon regions,
// icons, and the pieces a window mixes in and chains in its message map: its composed background, dragging by its
// surface and its layered fades.
#pragma once

#include <windows.h>

#include "kit/handles.h"
#include "kit/window.h"
#include "resources/resource.h"
#include "skin/skin_math.h"
#include "skin/surface.h"

enum FrameTimer : UINT_PTR {
  IDT_PROGRESS = 2010,
  IDT_FADE_OUT_BACK = 2011,
  IDT_FADE_IN = 2012,
  IDT_FADE_OUT = 2013,
  IDT_FADE_OUT_EXIT = 2014,
  IDT_FADE_OUT_CUSTOM = 100000,
};

// Every tick of a page's fade comes as soon as the system delivers timers.
constexpr UINT kPageFadeMs = 1;

// Moves the window to (0,0) at its pixel size, makes it layered when it fades (it then shows nothing until the
// first fade tick sets an alpha) and centres it over `reference` (else its owner, else the monitor).
void PlaceFrame(HWND window, int width, int height, bool layered, HWND reference);

// Big and small program icons, one pair shared by every window of the process.
void SetFrameIcons(HWND window);

enum class Octagon { Small, Finish };  // 300x150 dialogs, 306x93 finish notice
void SetFrameRegion(HWND window, Octagon shape);

// Lets the system move the window with the mouse from a press anywhere on its own surface.
void StartDrag(HWND window, LPARAM pressPosition);

// Starts a fade: stops any other fade of the window, then step 0 and a timer with the given id and interval
// delivered as WM_TIMER.
void StartFade(HWND window, int& fadeStep, UINT_PTR timer, UINT intervalMs);

// One fade tick: sets the alpha for the current step and advances it. Returns true on the 18th tick, after
// the timer is stopped: the caller then runs the fade's end action.
bool FadeTick(HWND window, int& fadeStep, UINT_PTR timer, FadeKind kind);

// True for the timers of the fades above (IDT_FADE_*).
bool IsFadeTimer(UINT_PTR timer);

// Copies a background surface to the erase DC (the WM_ERASEBKGND answer).
void EraseWithSurface(HDC dc, const MemorySurface& surface);

// Starts a surface the size of an image (0x0 when it is missing) and copies or blends the image at (0,0).
void ComposeBase(MemorySurface& surface, HDC reference, int imageId, bool blend);
// Premultiplies an alpha image and blends it at (x, y) with the given size.
void BlendLayer(MemorySurface& surface, int imageId, int x, int y, int w, int h, bool premultiply);

// A window's background, composed once by T::ComposeBackground(HDC reference) into m_background and copied to
// every erase. The pages compose it on their first erase, compatible with the erase DC; the small dialogs when
// they initialise (BuildBackgroundNow), so that it is ready before they first show.
template <class T>
class CFrameBackground {
 public:
  BEGIN_MSG_MAP(CFrameBackground)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
  END_MSG_MAP()

  void BuildBackground(HDC reference) {
    if (m_bBuilt) return;
    static_cast<T*>(this)->ComposeBackground(reference);
    m_bBuilt = true;
  }
  const MemorySurface& Background() const { return m_background; }

 protected:
  void BuildBackgroundNow() {
    const WindowDC dc(static_cast<T*>(this)->m_hWnd);
    BuildBackground(dc.get());
  }

  LRESULT OnEraseBkgnd(UINT, WPARAM wParam, LPARAM, BOOL&) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    BuildBackground(dc);
    EraseWithSurface(dc, m_background);
    return 1;
  }

  MemorySurface m_background;
  bool m_bBuilt = false;
};

// The message box blends its image onto a black surface: its rounded corners are cut away by its region. It takes
// its image from the window (T::BackgroundImage()): the uninstaller's carries another title. Every other window
// composes its own background (the images it stands on and the words it draws) in its ComposeBackground.
template <class T>
class CCommonBkgnd : public CFrameBackground<T> {
 public:
  void ComposeBackground(HDC dc) {
    ComposeBase(this->m_background, dc, static_cast<const T*>(this)->BackgroundImage(), true);
  }
};

// Dragging: a press anywhere on the window's own surface moves it; the press still goes on to the window's other
// handlers and to the default processing.
template <class T>
class CFrameDrag {
 public:
  BEGIN_MSG_MAP(CFrameDrag)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnDragPress)
  END_MSG_MAP()

 protected:
  LRESULT OnDragPress(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    StartDrag(static_cast<T*>(this)->m_hWnd, lParam);
    bHandled = FALSE;
    return 0;
  }
};

// Layered fades: StartFadeIn and StartFadeOut start a fade's timer; each tick sets the alpha of its step (kIn for
// IDT_FADE_IN, kOut for the fade-outs) and the last one stops the timer and calls T::OnFadeEnd(timer). Timers that
// are not fades pass on to the window's own handlers.
template <class T, FadeKind kIn = FadeKind::PageIn, FadeKind kOut = FadeKind::PageOut>
class CFrameFade {
 public:
  BEGIN_MSG_MAP(CFrameFade)
    MESSAGE_HANDLER(WM_TIMER, OnFadeTimer)
  END_MSG_MAP()

 protected:
  void StartFadeIn(UINT intervalMs = kPageFadeMs) { StartFade(Window(), m_nFadeStep, IDT_FADE_IN, intervalMs); }
  void StartFadeOut(UINT_PTR timer, UINT intervalMs = kPageFadeMs) {
    StartFade(Window(), m_nFadeStep, timer, intervalMs);
  }

  LRESULT OnFadeTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (!IsFadeTimer(wParam)) {
      bHandled = FALSE;
      return 0;
    }
    if (FadeTick(Window(), m_nFadeStep, wParam, wParam == IDT_FADE_IN ? kIn : kOut)) {
      static_cast<T*>(this)->OnFadeEnd(wParam);
    }
    return 0;
  }

 private:
  HWND Window() const { return static_cast<const T*>(this)->m_hWnd; }

  int m_nFadeStep = 0;
};
