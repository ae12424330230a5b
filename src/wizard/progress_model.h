// The paced progress display of the progress page: it advances at a fixed rate, holds at 94 % until the install
// worker is done, and cannot finish before about 300 ticks.
#pragma once

constexpr int HoldStep = 284;
constexpr int kBarStartX = 31;
constexpr int kBarFullX = 500;  // beyond this the bar is drawn complete, without a head
constexpr int kBarEndX = 510;   // the head passing this ends the display
constexpr int kBarTop = 341;
constexpr int kBarFullWidth = 490;

struct ProgressModel {
  double ProgressPosition = 0.0;
  int ProgressStep = 0;
  int HeadFrame = 1;
  int BarEnd = kBarStartX;
};

struct ProgressTickResult {
  bool percentChanged = false;
  int percent = 0;
  bool finished = false;  // show the end cap, 100 %, stop the ticks and fade out
};

ProgressTickResult ProgressTick(ProgressModel& model, bool installDone);

// What painting the bar draws: a fill of `fillWidth` from x 31 and, unless the bar is complete, the head
// surface `HeadFrame` at x `BarEnd`.
struct BarPaint {
  int fillWidth;
  bool drawHead;
};
BarPaint BarPaintFor(const ProgressModel& model);
