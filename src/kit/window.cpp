#include "kit/window.h"

namespace kit {

namespace {
extern "C" IMAGE_DOS_HEADER __ImageBase;
}

HINSTANCE ModuleInstance() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

POINT CenteredPosition(const RECT& over, const RECT& work, int w, int h) {
  // The midpoint of the reference less half the window, as the platform's rule has it (odd differences round
  // the same way as there).
  LONG x = (over.left + over.right) / 2 - w / 2;
  LONG y = (over.top + over.bottom) / 2 - h / 2;
  // Keep the whole window on the monitor when it fits; its top-left corner wins when it does not.
  if (x + w > work.right) x = work.right - w;
  if (y + h > work.bottom) y = work.bottom - h;
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  return POINT{x, y};
}

BOOL CWindow::CenterWindow(HWND reference) {
  const LONG style = GetWindowLongW(m_hWnd, GWL_STYLE);
  if (reference == nullptr) reference = (style & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);

  RECT self;
  ::GetWindowRect(m_hWnd, &self);
  const int w = self.right - self.left;
  const int h = self.bottom - self.top;

  const bool useReference = reference != nullptr && ::IsWindowVisible(reference) && !::IsIconic(reference);
  HMONITOR monitor = MonitorFromWindow(useReference ? reference : m_hWnd, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &info.rcWork, 0);

  RECT over = info.rcWork;
  if (useReference) ::GetWindowRect(reference, &over);
  const POINT at = CenteredPosition(over, info.rcWork, w, h);
  return ::SetWindowPos(m_hWnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace kit
