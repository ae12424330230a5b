#pragma once

// The program's message box: a CCommonDlg owned by the calling thread's active window (none at start-up).
// style 4 asks yes/no, any other value shows one OK button. Returns 6 for the first button, 7 for the other.
enum MessageStyle : int { kMessageOk = 0, kMessageYesNo = 4 };
enum MessageAnswer : int { kAnswerFirst = 6, kAnswerSecond = 7 };

int ShowCommonMessage(const wchar_t* text, int style);
