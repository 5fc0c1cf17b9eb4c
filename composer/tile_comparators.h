// Scoring a candidate tile against one cell of a picture. Both comparators work on the
// quarter-size copies: 0 for identical red, green and blue, larger for worse matches.
#pragma once

#include <cstdint>

#include "imagefile/pixel_image.h"

// The score of an adjustment mode that does not apply to a cell. Never accepted.
constexpr std::int32_t NO_SCORE = 536870911;

// Scores the w x h candidate pixels (rows without gaps) against the w x h rectangle of
// picture whose top-left pixel is (x, y). The caller keeps the rectangle inside the
// picture. A width or height of 0 or less scores 0.
using TileComparator = std::int32_t (*)(const std::uint8_t* candidate, const PixelImage* picture, int x, int y, int w,
                                        int h);

// A pixel's largest and smallest channel and its position on a circle of 96 hue units, as
// compareAccurate classifies it.
struct PixelHue {
  int max;
  int min;
  int hue;  // -2 to 94; meaningless for grey pixels
};
PixelHue classifyPixel(int red, int green, int blue);

// Brightness and per-channel differences.
std::int32_t compareFast(const std::uint8_t* candidate, const PixelImage* picture, int x, int y, int w, int h);
// Largest channel, smallest channel and hue for coloured pixels; channel differences for grey.
std::int32_t compareAccurate(const std::uint8_t* candidate, const PixelImage* picture, int x, int y, int w, int h);
