// Filter 2: each output pixel is the mean over its box of the source taken as a continuous,
// bilinearly interpolated picture (black outside), by the midpoint rule in every unit square
// the box overlaps.
#include <cmath>
#include <cstddef>

#include "resample/resample_window.h"

namespace {

constexpr std::int32_t kOutside = -1;

// The two source indexes a piece starting at position a interpolates between along one axis,
// kOutside for an index outside the picture.
struct PieceTaps {
  std::int32_t low = kOutside;
  std::int32_t high = kOutside;
};

PieceTaps pieceTaps(float a, std::int32_t size) {
  PieceTaps taps;
  if (a < -1.0f || a >= static_cast<float>(size)) return taps;
  if (a < 0.0f) {
    taps.high = 0;
    return taps;
  }
  taps.low = static_cast<std::int32_t>(a);
  if (static_cast<double>(a) < static_cast<double>(size) - 1.0) taps.high = taps.low + 1;
  return taps;
}

// Where a piece starting at a ends: the next whole number above a, or the box's end first.
float pieceEnd(float a, float boxEnd) {
  const auto next = static_cast<float>(std::floor(static_cast<double>(a)) + 1.0);
  return boxEnd < next ? boxEnd : next;
}

// The piece's midpoint within its unit square.
float pieceFraction(float a, float b) {
  return static_cast<float>((static_cast<double>(a) + static_cast<double>(b)) / 2.0 -
                            std::floor(static_cast<double>(a)));
}

// Pieces starting below -1 or at or past size interpolate only black and add exactly
// nothing, so the walk starts at -1 and stops at size. That also keeps it to positions where
// every whole number is a float: far outside, adding 1 to a float no longer moves it.
float firstUsefulStart(float boxStart) { return boxStart < -1.0f ? -1.0f : boxStart; }

bool takesAny(float boxStart, float boxEnd, std::int32_t size) {
  const float a = firstUsefulStart(boxStart);
  return a < boxEnd && a < static_cast<float>(size);
}

// Colour k of source pixel (c, r), 0 for an index outside the picture.
double sample(const PixelImage& source, std::int32_t c, std::int32_t r, int k) {
  if (c == kOutside || r == kOutside) return 0.0;
  return source.pixels[(static_cast<std::size_t>(r) * static_cast<std::size_t>(source.width) +
                        static_cast<std::size_t>(c)) * 4 + static_cast<std::size_t>(k)];
}

}  // namespace

void areaBilinear(const PixelImage& source, const ResampleWindow& window, PixelImage& out) {
  const double sx = window.sx;
  const double sy = window.sy;
  float y = window.y0;
  for (std::int32_t j = 0; j < out.height; ++j) {
    const float yEnd = addStep(y, window.stepY);
    std::uint8_t* target = out.pixels + static_cast<std::size_t>(j) * out.width * 4;
    if (!takesAny(y, yEnd, source.height)) {
      y = yEnd;
      continue;
    }
    float x = window.x0;
    for (std::int32_t i = 0; i < out.width; ++i, target += 4) {
      const float xEnd = addStep(x, window.stepX);
      if (takesAny(x, xEnd, source.width)) {
        float sums[3] = {0.0f, 0.0f, 0.0f};
        for (float ya = firstUsefulStart(y); ya < yEnd && ya < static_cast<float>(source.height);) {
          const float yb = pieceEnd(ya, yEnd);
          const PieceTaps rows = pieceTaps(ya, source.height);
          const float fy = pieceFraction(ya, yb);
          for (float xa = firstUsefulStart(x); xa < xEnd && xa < static_cast<float>(source.width);) {
            const float xb = pieceEnd(xa, xEnd);
            const PieceTaps columns = pieceTaps(xa, source.width);
            const float fx = pieceFraction(xa, xb);
            const float w = static_cast<float>((static_cast<double>(xb) - xa) *
                                                (static_cast<double>(yb) - ya) * sx * sy);
            for (int k = 0; k < 3; ++k) {
              const double top = (1.0 - fx) * sample(source, columns.low, rows.low, k) +
                                 fx * sample(source, columns.high, rows.low, k);
              const double bottom = (1.0 - fx) * sample(source, columns.low, rows.high, k) +
                                    fx * sample(source, columns.high, rows.high, k);
              const double value = (1.0 - fy) * top + fy * bottom;
              sums[k] = static_cast<float>(static_cast<double>(sums[k]) + value * w);
            }
            xa = xb;
          }
          ya = yb;
        }
        // Rounding in the float sums can carry a full box a hair past 255; it must not wrap.
        for (int k = 0; k < 3; ++k) {
          const auto level = static_cast<std::int32_t>(sums[k]);
          target[k] = static_cast<std::uint8_t>(level > 255 ? 255 : level);
        }
      }
      x = xEnd;
    }
    y = yEnd;
  }
}
