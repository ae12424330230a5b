#pragma once

// Runs a fresh private copy of the report program with one argument line and waits for it up to 1000 ms.
// Nothing is reported back: a report that cannot be sent is simply lost.
void SendInstallReport(const char* args);
