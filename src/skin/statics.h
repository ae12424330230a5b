// Passive pictures and the percentage label. Created without SS_NOTIFY, so clicks fall through to the page
// (which moves the window). They take no focus; for the accessibility services a picture is the words it shows
// (a picture without words a graphic), and the percentage a progress bar with its value.
#pragma once

#include <windows.h>

#include "kit/text.h"

#include "kit/image.h"
#include "kit/static_window.h"
#include "resources/resource.h"
#include "skin/accessible.h"
#include "skin/surface.h"

// The style of the pictures and labels: no SS_NOTIFY.
constexpr DWORD kControlStyle = WS_CHILD | WS_VISIBLE;
// The id of the pictures, which nothing addresses.
constexpr int kPictureId = 1000;

// A half-transparent picture composed once onto the page background behind it, then painted opaque.
class CAlphaImage : public kit::CStaticWindowImpl<CAlphaImage>, public CAccessibleWindow<CAlphaImage> {
 public:
  HWND Create(HWND parent, const RECT& rect, const wchar_t* name, DWORD style, DWORD exStyle, int id, int pngId);

  AccessibleDescription DescribeForAccessibility();
  bool DoAccessibleAction() { return false; }

  BEGIN_MSG_MAP(CAlphaImage)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    CHAIN_MSG_MAP(CAccessibleWindow<CAlphaImage>)
  END_MSG_MAP()

 private:
  void BuildImage();
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);

  kit::CImage m_overlay;
  kit::CImage m_backdrop;
  MemorySurface m_surface;
  int m_nPngId = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
};

// A small picture painted with white as the transparent colour (the progress bar's right cap).
class CNormalImage : public kit::CStaticWindowImpl<CNormalImage>, public CAccessibleWindow<CNormalImage> {
 public:
  HWND Create(HWND parent, const RECT& rect, const wchar_t* name, DWORD style, DWORD exStyle, int id, int pngId);

  AccessibleDescription DescribeForAccessibility();
  bool DoAccessibleAction() { return false; }

  BEGIN_MSG_MAP(CNormalImage)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    CHAIN_MSG_MAP(CAccessibleWindow<CNormalImage>)
  END_MSG_MAP()

 private:
  void BuildImage();
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);

  MemorySurface m_surface;
  int m_nPngId = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
};

// The install percentage, drawn on its piece of the page background.
class CPercentStatic : public kit::CStaticWindowImpl<CPercentStatic>, public CAccessibleWindow<CPercentStatic> {
 public:
  HWND Create(HWND parent, const RECT& rect, const wchar_t* name, DWORD style, DWORD exStyle, int id,
              LPVOID createParam = nullptr);
  // Shows value (kept within 0..100) at once.
  void SetPercent(int value);
  const wchar_t* Text() const { return m_szText; }
  // The words of the page that say what is in progress.
  void SetAccessibleName(const wchar_t* name) { m_strAccessibleName = name; }

  AccessibleDescription DescribeForAccessibility();
  bool DoAccessibleAction() { return false; }

  BEGIN_MSG_MAP(CPercentStatic)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    CHAIN_MSG_MAP(CAccessibleWindow<CPercentStatic>)
  END_MSG_MAP()

 private:
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);

  RECT m_rcOnPage = {};
  MemorySurface m_surface;
  kit::CImage m_backdrop;
  // The font stays selected into the surface for the life of the control; the selection ends before either goes.
  UniqueFont m_font;
  SelectionScope m_fontSelection;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nPercent = 0;
  wchar_t m_szText[8] = L"";
  kit::WideText m_strAccessibleName;
};

// The control's rectangle in its parent's client coordinates.
RECT PlaceOnParent(HWND control);
