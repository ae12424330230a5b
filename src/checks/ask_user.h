// How the checks put a question or a refusal to the user. They never show a window themselves: whoever runs them
// passes the way to ask (the wizard its message box, a test a scripted answer).
#pragma once

#include "kit/function_ref.h"
#include "kit/message_style.h"

// Shows text in the given style and returns the answer.
using AskUser = kit::FunctionRef<int(const wchar_t* text, int style)>;
