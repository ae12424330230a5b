#include "wizard/page_flow.h"

// ExitProcess, not exit(): the call comes from a page's thread while the other pages' threads still run, and
// exit() would destroy the program's static objects under their feet before the process ends.
void EndProgram(ExitCode exitCode) { ExitProcess(static_cast<UINT>(exitCode)); }

void BringPageBack(HWND page, UINT_PTR fadeTimer) {
  KillTimer(page, fadeTimer);
  SetLayeredWindowAttributes(page, 0, 255, LWA_ALPHA);
  ShowWindow(page, SW_SHOW);
}
