// The wizard's clickable elements: image-strip buttons, the check box and the licence link. Each composes its
// looks once into memory surfaces and paints them keyed on white. A click is reported to the parent as a posted
// WM_LBUTTONUP with wParam 0 and lParam = the control id (the click notification). From the keyboard each takes the
// focus and is pressed by Enter or Space (skin/keyboard.h), which reports the same notification; and each tells the
// accessibility services what it is (skin/accessible.h), named with the words it shows.
#pragma once

#include <windows.h>

#include "kit/text.h"

#include "kit/static_window.h"
#include "skin/accessible.h"
#include "skin/keyboard.h"
#include "skin/surface.h"

// The style of the clickable elements: SS_NOTIFY, so that the control gets its own clicks.
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | SS_NOTIFY;

// Posts the click notification for control `id` to the parent of `control`.
void PostClickNotification(HWND control, int id);

class CPngButton : public kit::CStaticWindowImpl<CPngButton>,
                   public CControlKeys<CPngButton>,
                   public CAccessibleWindow<CPngButton> {
 public:
  static constexpr ControlKind kKeyKind = ControlKind::Button;

  HWND Create(HWND parent, const RECT& rect, const wchar_t* name, DWORD style, DWORD exStyle, int id, int pngId);
  int CurrentFrame() const { return m_nFrame; }

  // What a click does, from the keyboard: the click notification. The look stays, since the mouse is not on it.
  void Press();
  void Paint(bool inPaint);
  AccessibleDescription DescribeForAccessibility();
  bool DoAccessibleAction();

  BEGIN_MSG_MAP(CPngButton)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_MOUSEHOVER, OnMouseHover)
    MESSAGE_HANDLER(WM_MOUSELEAVE, OnMouseLeave)
    CHAIN_MSG_MAP(CControlKeys<CPngButton>)
    CHAIN_MSG_MAP(CAccessibleWindow<CPngButton>)
  END_MSG_MAP()

 private:
  void BuildFrames();
  void ShowFrame(int frame);
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnMouseHover(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnMouseLeave(UINT, WPARAM, LPARAM, BOOL&);

  MemorySurface m_frames[2];
  TRACKMOUSEEVENT m_track = {};
  int m_nPngId = 0;
  int m_nId = 0;
  int m_nFrame = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
};

// A message dialog's WM_COMMAND: Enter (IDOK from the dialog manager) presses `answer`, as a click would. Escape and
// Alt+F4 come as IDCANCEL and do nothing: only a button answers. False for any other command (passed on).
bool PressOnEnter(WPARAM wParam, CPngButton& answer);

class CCheckButton : public kit::CStaticWindowImpl<CCheckButton>,
                     public CControlKeys<CCheckButton>,
                     public CAccessibleWindow<CCheckButton> {
 public:
  static constexpr ControlKind kKeyKind = ControlKind::CheckBox;

  HWND Create(HWND parent, const RECT& rect, const wchar_t* name, DWORD style, DWORD exStyle, int id,
              const wchar_t* label);
  bool IsChecked() const { return m_nState == 1; }

  // What a click does: toggle, and the click notification.
  void Press();
  void Paint(bool inPaint);
  AccessibleDescription DescribeForAccessibility();
  bool DoAccessibleAction();

  BEGIN_MSG_MAP(CCheckButton)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    CHAIN_MSG_MAP(CControlKeys<CCheckButton>)
    CHAIN_MSG_MAP(CAccessibleWindow<CCheckButton>)
  END_MSG_MAP()

 private:
  void BuildFrames(const wchar_t* label);
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);

  MemorySurface m_frames[2];  // 0 unchecked, 1 checked
  kit::WideText m_strLabel;
  RECT m_rcFocusMark = {};  // around the label, as the platform's check boxes mark their focus
  int m_nId = 0;
  int m_nState = 1;
  int m_nWidth = 0;
  int m_nHeight = 0;
};

class CTextButton : public kit::CStaticWindowImpl<CTextButton>,
                    public CControlKeys<CTextButton>,
                    public CAccessibleWindow<CTextButton> {
 public:
  static constexpr ControlKind kKeyKind = ControlKind::Link;

  // words: what the link shows and is read by, whatever its window name.
  HWND Create(HWND parent, const RECT& rect, const wchar_t* name, DWORD style, DWORD exStyle, int id,
              const wchar_t* words, LPVOID createParam = nullptr);

  // What a click does: the click notification.
  void Press();
  void Paint(bool inPaint);
  AccessibleDescription DescribeForAccessibility();
  bool DoAccessibleAction();

  BEGIN_MSG_MAP(CTextButton)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    CHAIN_MSG_MAP(CControlKeys<CTextButton>)
    CHAIN_MSG_MAP(CAccessibleWindow<CTextButton>)
  END_MSG_MAP()

 private:
  void BuildFrames();
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);

  MemorySurface m_surface;
  RECT m_rcFocusMark = {};  // around the words
  int m_nId = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
  kit::WideText m_strWords;
};
