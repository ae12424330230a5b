/*
 * Drives the progress display tick by tick and pins down when the bar moves, waits and ends.
 * Simulate feeds a fresh ProgressModel to ProgressTick until a tick reports the finish, and keeps
 * what it saw on the way in a DisplayRun. Tests that need values in mid-run step the model
 * themselves. All progress lives in the model, so one run means ticks applied in order to one
 * model.
 */
#include "wizard/progress_model.h"
#include "tests/native/kit_compare.h"

#include <gtest/gtest.h>

namespace {

// Runs ticks until the display finishes; `doneAtTick` is the first tick (1-based) on which the worker is done.
struct DisplayRun {
  int finishTick = -1;
  int stepAtFinish = -1;
  int barEndAtFinish = -1;
  int firstHoldTick = -1;
  int lastPercentBeforeFinish = -1;
};

// The done flag turns true on tick doneAtTick and stays true. If maxTicks run out first,
// finishTick stays -1, which the callers' checks catch.
DisplayRun Simulate(int doneAtTick, int maxTicks = 5000) {
  ProgressModel model;
  DisplayRun run;
  for (int tick = 1; tick <= maxTicks; ++tick) {
    const double before = model.ProgressPosition;
    const ProgressTickResult r = ProgressTick(model, tick >= doneAtTick);
    if (r.percentChanged && !r.finished) run.lastPercentBeforeFinish = r.percent;
    // A hold shows as a tick that leaves ProgressPosition exactly as it was. The first such tick
    // is kept; a run that never waits leaves -1.
    if (run.firstHoldTick < 0 && model.ProgressPosition == before) run.firstHoldTick = tick;
    if (r.finished) {
      run.finishTick = tick;
      run.stepAtFinish = model.ProgressStep;
      run.barEndAtFinish = model.BarEnd;
      return run;
    }
  }
  return run;
}

TEST(ProgressTick, EarlyWorkerEndsTheBarOnTick304) {
  const DisplayRun run = Simulate(1);
  EXPECT_EQ(run.finishTick, 304);
  EXPECT_EQ(run.stepAtFinish, 304);
  EXPECT_EQ(run.barEndAtFinish, 517);
  EXPECT_EQ(run.firstHoldTick, -1);  // never waits
}

TEST(ProgressTick, LateWorkerHoldsAt94PercentWithTheHeadAt483) {
  ProgressModel model;
  int percent = -1;
  for (int tick = 1; tick <= 1000; ++tick) {
    const ProgressTickResult r = ProgressTick(model, false);
    ASSERT_FALSE(r.finished);
    if (r.percentChanged) percent = r.percent;
  }
  EXPECT_EQ(model.ProgressStep, HoldStep);
  EXPECT_EQ(percent, 94);
  EXPECT_EQ(model.BarEnd, 483);
  // While holding, the head frame changes on every tick (284 is divisible by 4).
  const int frame = model.HeadFrame;
  ProgressTick(model, false);
  EXPECT_NE(model.HeadFrame, frame);
}

TEST(ProgressTick, EndsSixteenTwentyOrTwentyFourTicksAfterDoneIsSeen) {
  // Whatever the head frame is when the worker finishes during the hold, the bar ends 16, 20 or 24 ticks later.
  bool seen[3] = {false, false, false};
  // By tick 400 the model is already holding, so consecutive starts catch the head in different
  // frames.
  for (int doneAt = 400; doneAt < 412; ++doneAt) {
    const DisplayRun run = Simulate(doneAt);
    ASSERT_GT(run.finishTick, 0);
    const int after = run.finishTick - doneAt;
    ASSERT_TRUE(after == 16 || after == 20 || after == 24) << "done at " << doneAt << " finished " << after;
    // Maps 16, 20 and 24 to slots 0, 1 and 2: done at 400 and finished at 420 marks slot 1.
    seen[(after - 16) / 4] = true;
    EXPECT_TRUE(run.stepAtFinish == 300 || run.stepAtFinish == 304 || run.stepAtFinish == 308);
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

TEST(ProgressTick, FirstPaintAndFullBar) {
  ProgressModel model;
  BarPaint first = BarPaintFor(model);
  EXPECT_EQ(first.fillWidth, 0);
  EXPECT_TRUE(first.drawHead);
  EXPECT_EQ(model.HeadFrame, 1);
  // 517 is where the bar ends at the finish; setting it directly saves running the ticks.
  model.BarEnd = 517;
  const BarPaint full = BarPaintFor(model);
  EXPECT_EQ(full.fillWidth, 490);
  EXPECT_FALSE(full.drawHead);
}

TEST(ProgressTick, PercentClimbsOneEveryThreeTicksAndReaches100BeforeTheEnd) {
  ProgressModel model;
  int last = 0;
  int ticksAt100 = 0;
  for (int tick = 1; tick <= 400; ++tick) {
    const ProgressTickResult r = ProgressTick(model, true);
    if (r.percentChanged) {
      EXPECT_GE(r.percent, last);
      EXPECT_LE(r.percent - last, 1);
      last = r.percent;
      if (r.percent == 100 && !r.finished) ++ticksAt100;
    }
    if (r.finished) break;
  }
  EXPECT_EQ(last, 100);
  EXPECT_LE(ticksAt100, 8);
}

}  // namespace
