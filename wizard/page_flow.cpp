/*
 * Ends the process, or stops a page's fade and shows it opaque.
 */
#include "wizard/page_flow.h"

#include <cstdlib>

void EndProgram(int exitCode) { std::exit(exitCode); }

void BringPageBack(HWND page, UINT_PTR fadeTimer) {
  KillTimer(page, fadeTimer);
  SetLayeredWindowAttributes(page, 0, 255, LWA_ALPHA);
  ShowWindow(page, SW_SHOW);
}
