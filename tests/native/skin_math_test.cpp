/*
 * Checks the arithmetic behind the skin: premultiplied pixels, fade alphas, the place of the
 * percent text and a window corner packed into one 32-bit value. Each test compares pure results
 * with worked numbers, so no window is needed and the tests share no state.
 */
#include "skin/skin_math.h"
#include "tests/native/kit_compare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The product is divided by 255 and the rest dropped: 128 * 128 / 255 is 64.25 and gives 64, 1 *
// 128 / 255 gives 0. Alpha itself stays.
TEST(PremultiplyAlpha, TruncatesEachColourByAlpha) {
  const struct {
    std::uint8_t in[4], out[4];
  } cases[] = {
      {{255, 128, 1, 128}, {128, 64, 0, 128}},
      {{200, 100, 50, 0}, {0, 0, 0, 0}},
      {{200, 100, 50, 255}, {200, 100, 50, 255}},
      {{255, 255, 255, 1}, {1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    std::uint8_t pixel[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    PremultiplyPixels(pixel, 1, 1, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pixel[i], c.out[i]) << "channel " << i;
  }
}

TEST(PremultiplyAlpha, WalksEveryPixelOfPaddedAndBottomUpBuffers) {
  // 3 x 2 pixels with 4 padding bytes per row that must stay untouched.
  const int pitch = 3 * 4 + 4;
  // The filler 7 differs from the pixel values, so a write into the padding shows.
  std::vector<std::uint8_t> rows(pitch * 2, 7);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      std::uint8_t* p = &rows[y * pitch + 4 * x];
      p[0] = p[1] = p[2] = 200;
      p[3] = 51;  // 200 * 51 / 255 = 40
    }
  }
  // Rows stored bottom-up: the top row is the last one, the pitch negative.
  PremultiplyPixels(&rows[pitch], 3, 2, -pitch);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(rows[y * pitch + 4 * x], 40);
    for (int pad = 12; pad < pitch; ++pad) EXPECT_EQ(rows[y * pitch + pad], 7);
  }
}

// The last step is 17, which lands exactly on the peak: 17 * 15 = 255 and 17 * 9 = 153.
TEST(Fades, EighteenTicksFromInvisibleToOpaqueAndBack) {
  for (int s = 0; s < kFadeTicks; ++s) {
    EXPECT_EQ(FadeAlpha(FadeKind::PageIn, s), 15 * s);
    EXPECT_EQ(FadeAlpha(FadeKind::PageOut, s), 255 - 15 * s);
    EXPECT_EQ(FadeAlpha(FadeKind::FinishIn, s), 9 * s);
    EXPECT_EQ(FadeAlpha(FadeKind::FinishOut, s), 153 - 9 * s);
  }
  EXPECT_EQ(FadeAlpha(FadeKind::PageIn, kFadeTicks - 1), 255);
  EXPECT_EQ(FadeAlpha(FadeKind::PageOut, kFadeTicks - 1), 0);
  EXPECT_EQ(FadeAlpha(FadeKind::FinishIn, kFadeTicks - 1), kFinishPeakAlpha);
  EXPECT_EQ(FadeAlpha(FadeKind::FinishOut, kFadeTicks - 1), 0);
}

// Each digit fewer moves the start 20 to the right, so the number's right edge stays put.
TEST(PercentLabel, NumberEndsBeforeThePercentSign) {
  const struct { int value, x; } cases[] = {{0, 40}, {9, 40}, {10, 20}, {99, 20}, {100, 0}};
  for (const auto& c : cases) EXPECT_EQ(PercentTextX(c.value), c.x) << c.value;
  EXPECT_EQ(ClampPercent(-5), 0);
  EXPECT_EQ(ClampPercent(250), 100);
  EXPECT_EQ(ClampPercent(42), 42);
}

TEST(ReturnMessage, CornerSurvivesPackingIncludingNegativeValues) {
  const struct { int left, top; } cases[] = {{237, 184}, {0, 0}, {-30, -12}, {1500, -400}, {-32768, 32767}};
  for (const auto& c : cases) {
    int left = 1, top = 1;
    UnpackCorner(PackCorner(c.left, c.top), left, top);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(top, c.top);
  }
  // Left goes into the high word, top into the low one. -12 must be cut to 16 bits (FFF4), or its
  // sign bits would overwrite left.
  EXPECT_EQ(PackCorner(237, -12), (237u << 16) | 0xFFF4u);
}

}  // namespace
