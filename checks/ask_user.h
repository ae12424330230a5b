// How the checks put a question or a refusal to the user. They never show a window themselves: whoever runs them
// passes the way to ask (the wizard its message box, a test a scripted answer).
#pragma once

#include "kit/function_ref.h"

// style kMessageYesNo asks yes/no; any other value shows one OK button.
enum MessageStyle : int { kMessageOk = 0, kMessageYesNo = 4 };
// The answer: kAnswerFirst for OK or yes, kAnswerSecond for no.
enum MessageAnswer : int { kAnswerFirst = 6, kAnswerSecond = 7 };

// Shows text in the given style and returns the answer.
using AskUser = kit::FunctionRef<int(const wchar_t* text, int style)>;
