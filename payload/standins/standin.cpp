// Generic stand-in for the payload's helper programs (report program, icon
// tools, repair tool). It only records how it was started and
// optionally stays alive for a while, so that tests can check the setup
// program's command lines, working folders and waits.
#include <windows.h>

#include "standin_log.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    standin::LogStart();
    DWORD dwSleepMs = standin::SleepBeforeExitMs(standin::OwnFileName());
    if (dwSleepMs != 0) Sleep(dwSleepMs);
    return 0;
}
