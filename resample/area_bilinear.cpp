// Filter 2: each output pixel is the mean over its box of the source taken as a continuous,
// bilinearly interpolated picture (black outside), by the midpoint rule in every unit square
// the box overlaps.
#include <cstddef>

#include "resample/bilinear_pieces.h"
#include "resample/resample_window.h"

namespace {

// Stands in for every pixel outside the picture.
constexpr std::uint8_t kBlack[4] = {0, 0, 0, 0};

// Row r of the source, or nullptr for a row outside it.
const std::uint8_t* sourceRow(const PixelImage& source, std::int32_t r) {
  if (r == kOutside) return nullptr;
  return source.pixels + static_cast<std::size_t>(r) * static_cast<std::size_t>(source.width) * 4;
}

// Pixel c of a source row, black for a column or row outside the picture.
const std::uint8_t* sourcePixel(const std::uint8_t* row, std::int32_t c) {
  if (row == nullptr || c == kOutside) return kBlack;
  return row + static_cast<std::size_t>(c) * 4;
}

}  // namespace

void areaBilinear(const PixelImage& source, const ResampleWindow& window, std::int32_t firstRow, PixelImage& out) {
  const double sx = window.sx;
  const double sy = window.sy;
  float y = walkSteps(window.y0, window.stepY, firstRow);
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
          const std::uint8_t* topRow = sourceRow(source, rows.low);
          const std::uint8_t* bottomRow = sourceRow(source, rows.high);
          const float fy = pieceFraction(ya, yb);
          for (float xa = firstUsefulStart(x); xa < xEnd && xa < static_cast<float>(source.width);) {
            const float xb = pieceEnd(xa, xEnd);
            const PieceTaps columns = pieceTaps(xa, source.width);
            const float fx = pieceFraction(xa, xb);
            const float w =
                static_cast<float>((static_cast<double>(xb) - xa) * (static_cast<double>(yb) - ya) * sx * sy);
            const std::uint8_t* topLeft = sourcePixel(topRow, columns.low);
            const std::uint8_t* topRight = sourcePixel(topRow, columns.high);
            const std::uint8_t* bottomLeft = sourcePixel(bottomRow, columns.low);
            const std::uint8_t* bottomRight = sourcePixel(bottomRow, columns.high);
            // In double throughout: fx times a channel must not be a float product.
            const double gx = 1.0 - static_cast<double>(fx);
            const double dx = fx;
            for (int k = 0; k < 3; ++k) {
              const double top = gx * topLeft[k] + dx * topRight[k];
              const double bottom = gx * bottomLeft[k] + dx * bottomRight[k];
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
