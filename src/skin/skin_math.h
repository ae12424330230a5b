// The arithmetic of the skin, kept apart from GDI so that it can be tested on its own.
#pragma once

#include <cstdint>

// Premultiplies blue, green and red by alpha in a 32-bit BGRA buffer (pitch in bytes, negative for bottom-up
// rows given from the top row): each colour becomes colour * alpha / 255, truncated. Alpha is unchanged.
void PremultiplyPixels(std::uint8_t* topRow, int width, int height, int pitch);

enum class FadeKind { PageIn, PageOut, FinishIn, FinishOut };

constexpr int kFadeTicks = 18;
constexpr int kFinishPeakAlpha = 153;

// Alpha set by the tick that starts with step s (0-based).
std::uint8_t FadeAlpha(FadeKind kind, int step);

// Where the percentage number starts so that it ends just left of the page's "%": 40, 20 or 0.
int PercentTextX(int value);

// 0..100, as the percentage label shows it.
int ClampPercent(int value);

// The return message carries the custom page's corner as (left << 16) | (top & 0xFFFF), each a signed 16-bit
// value when read back.
std::uint32_t PackCorner(int left, int top);
void UnpackCorner(std::uint32_t packed, int& left, int& top);
