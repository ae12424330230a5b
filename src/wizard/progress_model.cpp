/*
 * Each tick moves a position, from which the percentage and, less often, the bar's end are
 * derived; painting then reads the model without changing it.
 */
#include "wizard/progress_model.h"

namespace {
constexpr double kAdvance = 1.6;
}

ProgressTickResult ProgressTick(ProgressModel& m, bool installDone) {
  ProgressTickResult result;
  m.ProgressPosition += kAdvance;
  // 1.6 per tick makes about one step: position 160.0 gives step 100, shown as 33 %.
  m.ProgressStep = static_cast<int>(m.ProgressPosition * 100.0 / 160.0);
  if (m.ProgressStep == HoldStep && !installDone) {
    m.ProgressPosition -= kAdvance;  // hold at 94 % until the worker is done
  } else {
    result.percentChanged = true;
    result.percent = m.ProgressStep > 300 ? 100 : m.ProgressStep / 3;
  }
  // While held at 284, a multiple of 4, the head keeps turning although the position stands still.
  if (m.ProgressStep % 4 == 0) {
    m.HeadFrame = (m.HeadFrame + 1) % 3;
    if (m.HeadFrame == 0) {
      m.BarEnd = static_cast<int>(m.ProgressPosition + kBarStartX);
      if (m.BarEnd > kBarEndX) {
        if (installDone) {
          result.finished = true;
          result.percentChanged = true;
          result.percent = 100;
        } else {
          m.ProgressPosition -= kAdvance;
        }
      }
    }
  }
  return result;
}

BarPaint BarPaintFor(const ProgressModel& m) {
  if (m.BarEnd > kBarFullX) return BarPaint{kBarFullWidth, false};
  return BarPaint{m.BarEnd - kBarStartX, true};
}
