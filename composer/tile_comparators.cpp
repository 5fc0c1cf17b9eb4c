// The two tile comparators. Pixels are blue, green, red, unused; only the first three count.
// Integer arithmetic throughout; the largest score (192 pixels) stays far below NO_SCORE.
#include "composer/tile_comparators.h"

#include <cstddef>
#include <cstdlib>

// Picks one of six sectors, 16 units apart, by the order of the channels, then adds rounded steps
// of 4 for the middle channel. Neighbouring sectors meet at one hue, so ties fit either: equal red
// and green above blue give 0 + 16 - 2 = 14, where sector 16 starts.
PixelHue classifyPixel(int red, int green, int blue) {
  int max, mid, min, sector;
  if (red >= green && red > blue) {
    if (green > blue) {
      max = red;
      mid = green;
      min = blue;
      sector = 0;
    } else {
      max = red;
      mid = blue;
      min = green;
      sector = 80;
    }
  } else if (green > red && green > blue) {
    if (red > blue) {
      max = green;
      mid = red;
      min = blue;
      sector = 16;
    } else {
      max = green;
      mid = blue;
      min = red;
      sector = 32;
    }
  } else if (red > green) {
    max = blue;
    mid = red;
    min = green;
    sector = 64;
  } else {
    max = blue;
    mid = green;
    min = red;
    sector = 48;
  }
  const int span = max - min;
  // Sectors 0, 32 and 64 have the middle channel rising through them, the others falling.
  const int position = (sector == 0 || sector == 32 || sector == 64) ? 8 * (mid - min) : 8 * (max - mid);
  // Rounds position / (2 x span) to a step from 0 to 4 without dividing, so a grey pixel's span of
  // 0 just runs k to 4. For red 200, green 100, blue 0, position 800 reaches 200 and 600 but not
  // 1000: k is 2, the hue 6.
  int k = 0;
  while (k < 4 && position >= (2 * k + 1) * span) ++k;
  return PixelHue{max, min, sector + 4 * k - 2};
}

std::int32_t compareFast(const std::uint8_t* candidate, const PixelImage* picture, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return 0;
  std::int32_t score = 0;
  const std::uint8_t* c = candidate;
  for (int row = 0; row < h; ++row) {
    const std::uint8_t* p = picture->pixels + (static_cast<std::size_t>(y + row) * picture->width + x) * 4;
    for (int i = 0; i < w; ++i, c += 4, p += 4) {
      const int db = p[0] - c[0], dg = p[1] - c[1], dr = p[2] - c[2];
      // The signed sum charges extra for channels that move together: differences of 10, 10 and 0
      // score 80, but 10, -10 and 0 score 40.
      score += 2 * (std::abs(dr + dg + db) + std::abs(dr) + std::abs(dg) + std::abs(db));
    }
  }
  return score;
}

std::int32_t compareAccurate(const std::uint8_t* candidate, const PixelImage* picture, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return 0;
  std::int32_t score = 0;
  const std::uint8_t* c = candidate;
  for (int row = 0; row < h; ++row) {
    const std::uint8_t* p = picture->pixels + (static_cast<std::size_t>(y + row) * picture->width + x) * 4;
    for (int i = 0; i < w; ++i, c += 4, p += 4) {
      const int channels = std::abs(p[2] - c[2]) + std::abs(p[1] - c[1]) + std::abs(p[0] - c[0]);
      const PixelHue a = classifyPixel(p[2], p[1], p[0]);
      const PixelHue b = classifyPixel(c[2], c[1], c[0]);
      // Grey on either side leaves no hue to compare, so doubled channel differences count
      // instead.
      if (a.max == a.min || b.max == b.min) {
        score += 2 * channels;
        continue;
      }
      int distance = std::abs(a.hue - b.hue);
      // Takes the shorter way round the circle: (255, 0, 0) has hue 94 and (255, 1, 0) has -2, and
      // their 96 becomes 0.
      if (distance > 48) distance = 96 - distance;
      score += std::abs(a.max - b.max) + std::abs(a.min - b.min) + (channels >> 4) + distance;
    }
  }
  return score;
}
