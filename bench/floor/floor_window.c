/* The wizard's floor: a trivial 32-bit window under the same Wine. It registers a class, makes one 550x400 window
   with a caption and shows it; the benchmark times process start until the window is mapped.

   floor_window.exe           shows the window and runs until it is ended
   floor_window.exe hold FILE asks for the desktop window (which makes Wine start its desktop process and waits
                              for it), writes FILE, and sleeps: the holder that keeps the desktop up before a warm
                              start is timed. */
#include <windows.h>

#define CAPTION L"velora floor window"

static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE prev, PWSTR line, int show) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  (void)prev;
  (void)line;
  if (argc >= 3 && lstrcmpW(argv[1], L"hold") == 0) {
    HANDLE f;
    GetDesktopWindow();
    f = CreateFileW(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    Sleep(INFINITE);
    return 0;
  }
  WNDCLASSW wc = {0};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  wc.lpszClassName = L"VeloraFloorWindow";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, wc.lpszClassName, CAPTION, WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                           CW_USEDEFAULT, 550, 400, NULL, NULL, instance, NULL);
  ShowWindow(w, show ? show : SW_SHOWNORMAL);
  UpdateWindow(w);
  MSG msg;
  while (GetMessageW(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
