#include "skin/skin_math.h"

#include <cstddef>

void PremultiplyPixels(std::uint8_t* topRow, int width, int height, int pitch) {
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      std::uint8_t* p = topRow + static_cast<std::ptrdiff_t>(pitch) * y + 4 * x;
      const unsigned alpha = p[3];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] * alpha / 255);
    }
  }
}

std::uint8_t FadeAlpha(FadeKind kind, int step) {
  switch (kind) {
    case FadeKind::PageIn:
      return static_cast<std::uint8_t>((15 * step) % 256);
    case FadeKind::PageOut:
      return static_cast<std::uint8_t>(255 - (15 * step) % 256);
    case FadeKind::FinishIn:
      return static_cast<std::uint8_t>(9 * step);
    case FadeKind::FinishOut:
      return static_cast<std::uint8_t>(kFinishPeakAlpha - 9 * step);
  }
  return 0;
}

int PercentTextX(int value) {
  if (value / 10 == 0) return 40;
  if (value / 100 == 0) return 20;
  return 0;
}

int ClampPercent(int value) { return value < 0 ? 0 : (value > 100 ? 100 : value); }

std::uint32_t PackCorner(int left, int top) {
  return (static_cast<std::uint32_t>(left) << 16) | (static_cast<std::uint32_t>(top) & 0xFFFFu);
}

void UnpackCorner(std::uint32_t packed, int& left, int& top) {
  left = static_cast<std::int16_t>(static_cast<std::uint16_t>(packed >> 16));
  top = static_cast<std::int16_t>(static_cast<std::uint16_t>(packed & 0xFFFFu));
}
