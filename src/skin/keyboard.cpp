#include "skin/keyboard.h"

#include "kit/handles.h"

namespace {
// The two colours of the focus mark: the skin's deep green, and white for the dark band at the foot of the pages.
constexpr COLORREF kMarkGreen = RGB(22, 130, 70);
constexpr COLORREF kMarkWhite = RGB(255, 255, 255);
}  // namespace

bool ShowsFocusMarks(HWND window) {
  return window != nullptr && (SendMessageW(window, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) == 0;
}

void DrawFocusMark(HDC dc, const RECT& rect) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width < 2 || height < 2) return;
  // A checkerboard pattern brush: along every edge the pixels alternate between the two colours. A monochrome
  // pattern paints its 0 bits in the text colour and its 1 bits in the background colour.
  static const WORD kCheckerboard[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
  const UniqueBitmap pattern(CreateBitmap(8, 8, 1, 1, kCheckerboard));
  const UniqueBrush brush(CreatePatternBrush(pattern.get()));
  if (!brush) return;
  const COLORREF oldText = SetTextColor(dc, kMarkGreen);
  const COLORREF oldBack = SetBkColor(dc, kMarkWhite);
  {
    const SelectionScope selected(dc, brush.get());
    PatBlt(dc, rect.left, rect.top, width, 1, PATCOPY);
    PatBlt(dc, rect.left, rect.bottom - 1, width, 1, PATCOPY);
    PatBlt(dc, rect.left, rect.top + 1, 1, height - 2, PATCOPY);
    PatBlt(dc, rect.right - 1, rect.top + 1, 1, height - 2, PATCOPY);
  }
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
}

void EraseFocusMark(HWND control) {
  HWND parent = GetParent(control);
  RECT rect = {};
  if (parent == nullptr || !GetWindowRect(control, &rect)) return;
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  // The controls paint keyed on white, leaving the parent's pixels where they are transparent: the parent's
  // background goes back first, then the control paints over it.
  RedrawWindow(parent, &rect, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}
