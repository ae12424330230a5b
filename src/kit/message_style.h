// The styles and answers of the program's message box, numbered as the platform numbers its own (MB_YESNO, IDYES,
// IDNO): the checks ask through them, the skinned message box shows them.
#pragma once

// style kMessageYesNo asks yes/no; any other value shows one OK button.
enum MessageStyle : int { kMessageOk = 0, kMessageYesNo = 4 };
// The answer: kAnswerFirst for OK or yes, kAnswerSecond for no.
enum MessageAnswer : int { kAnswerFirst = 6, kAnswerSecond = 7 };
