#pragma once

// Runs a fresh private copy of the report program with one argument line and waits for it up to 1000 ms.
// Nothing is reported back: a report that cannot be sent is simply lost.
// A report still being sent by StartInstallReport is waited for first, so that reports go out in the order they were
// asked for.
void SendInstallReport(const char* args);

// The same on a thread of its own, so that the caller goes on while the copy is written and runs: args must stay
// valid until FinishInstallReport. Where no thread can be started, the report is sent before this returns.
void StartInstallReport(const char* args);

// Waits until the program of the report StartInstallReport began has been started (or could not be); at once when
// there is none.
void WaitInstallReportStarted();

// Waits until the report StartInstallReport began has ended (its own wait for the program is bounded by 1000 ms);
// at once when there is none.
void FinishInstallReport();
