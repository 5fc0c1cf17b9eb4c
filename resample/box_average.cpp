// Filter 1: each output pixel is the plain mean of every source pixel its box touches, with
// positions beyond the right or bottom edge counted as black.
#include <cstddef>

#include "resample/box_span.h"
#include "resample/resample_window.h"

void boxAverage(const PixelImage& source, const ResampleWindow& window, std::int32_t firstRow, PixelImage& out) {
  const std::size_t sourceStride = static_cast<std::size_t>(source.width) * 4;
  std::uint8_t* target = out.pixels;
  float y = walkSteps(window.y0, window.stepY, firstRow);
  for (std::int32_t j = 0; j < out.height; ++j) {
    const float yEnd = addStep(y, window.stepY);
    const BoxSpan rows = boxSpan(y, yEnd, source.height);
    float x = window.x0;
    for (std::int32_t i = 0; i < out.width; ++i, target += 4) {
      const float xEnd = addStep(x, window.stepX);
      const BoxSpan columns = boxSpan(x, xEnd, source.width);
      const std::int64_t count = rows.count * columns.count;
      x = xEnd;
      // A box that takes no position at all stays black.
      if (count == 0) continue;
      // Wide enough for a whole maximal picture summed into one box.
      std::int64_t blue = 0, green = 0, red = 0;
      const bool anyInside = columns.inside > columns.first;
      for (std::int64_t r = rows.first; anyInside && r < rows.inside; ++r) {
        const std::uint8_t* p =
            source.pixels + static_cast<std::size_t>(r) * sourceStride + static_cast<std::size_t>(columns.first) * 4;
        for (std::int64_t c = columns.first; c < columns.inside; ++c, p += 4) {
          blue += p[0];
          green += p[1];
          red += p[2];
        }
      }
      target[0] = static_cast<std::uint8_t>(blue / count);
      target[1] = static_cast<std::uint8_t>(green / count);
      target[2] = static_cast<std::uint8_t>(red / count);
    }
    y = yEnd;
  }
}
