// The borderless, skinned window frame shared by the wizard's six windows: placement, layered fades, octagon
// regions, dragging, icons and the composed backgrounds.
#pragma once

#include <windows.h>

#include "kit/window.h"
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

constexpr int kProgramIconId = 128;

// Moves the window to (0,0) at its pixel size, makes it layered when it fades (it then shows nothing until the
// first fade tick sets an alpha) and centres it over `reference` (else its owner, else the monitor).
void PlaceFrame(HWND window, int width, int height, bool layered, HWND reference);

// Big and small program icons.
void SetFrameIcons(HWND window);

enum class Octagon { Small, Finish };  // 300x150 dialogs, 306x93 finish notice
void SetFrameRegion(HWND window, Octagon shape);

// Lets the system move the window with the mouse from a press anywhere on its own surface.
void StartDrag(HWND window, LPARAM pressPosition);

// Starts a fade: step 0, a timer with the given id and interval delivered as WM_TIMER.
void StartFade(HWND window, int& fadeStep, UINT_PTR timer, UINT intervalMs);

// One fade tick: sets the alpha for the current step and advances it. Returns true on the 18th tick, after
// the timer is stopped: the caller then runs the fade's end action.
bool FadeTick(HWND window, int& fadeStep, UINT_PTR timer, FadeKind kind);

// Copies a background surface to the erase DC (the WM_ERASEBKGND answer).
void EraseWithSurface(HDC dc, const MemorySurface& surface);

// Background of the main pages, built once on the first erase, compatible with the erase DC.
template <class T>
class CPageBackground {
 public:
  BEGIN_MSG_MAP(CPageBackground)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
  END_MSG_MAP()

  void BuildBackground(HDC eraseDC) {
    if (m_bBuilt) return;
    static_cast<T*>(this)->ComposeBackground(eraseDC);
    m_bBuilt = true;
  }
  const MemorySurface& Background() const { return m_background; }

 protected:
  LRESULT OnEraseBkgnd(UINT, WPARAM wParam, LPARAM, BOOL&) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    BuildBackground(dc);
    EraseWithSurface(dc, m_background);
    return 1;
  }

  MemorySurface m_background;
  bool m_bBuilt = false;
};

// Starts a surface the size of an image (0x0 when it is missing) and copies or blends the image at (0,0).
void ComposeBase(MemorySurface& surface, HDC reference, int imageId, bool blend);
// Premultiplies an alpha image and blends it at (x, y) with the given size.
void BlendLayer(MemorySurface& surface, int imageId, int x, int y, int w, int h, bool premultiply);

template <class T>
class CFirstBkgnd : public CPageBackground<CFirstBkgnd<T>> {
 public:
  void ComposeBackground(HDC dc) { ComposeBase(this->m_background, dc, 201, false); }
};

template <class T>
class CSecondBkgnd : public CPageBackground<CSecondBkgnd<T>> {
 public:
  void ComposeBackground(HDC dc) {
    ComposeBase(this->m_background, dc, 201, false);
    BlendLayer(this->m_background, 210, 110, 145, 311, 32, true);
    DrawSkinText(this->m_background.dc(), 50, 150, L"安装到:", 16, RGB(41, 57, 85));
  }
};

template <class T>
class CThirdBkgnd : public CPageBackground<CThirdBkgnd<T>> {
 public:
  void ComposeBackground(HDC dc) {
    ComposeBase(this->m_background, dc, 201, false);
    BlendLayer(this->m_background, 213, 25, 340, 500, 15, true);
    BlendLayer(this->m_background, 218, 26, 341, 5, 13, false);
    DrawSkinText(this->m_background.dc(), 85, 275, L"%", 22, RGB(200, 225, 200));
    DrawSkinText(this->m_background.dc(), 25, 310, L"正在为您安装Velora", 13, RGB(200, 225, 200));
  }
};
