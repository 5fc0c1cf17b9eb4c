// Filter 0: each output pixel copies the source pixel under its centre.
#include <cstddef>
#include <cstring>

#include "resample/resample_window.h"

void nearestSample(const PixelImage& source, const ResampleWindow& window, std::int32_t firstRow, PixelImage& out) {
  const std::size_t sourceStride = static_cast<std::size_t>(source.width) * 4;
  const float firstX = static_cast<float>(static_cast<double>(window.x0) + 0.5);
  float y = walkSteps(static_cast<float>(static_cast<double>(window.y0) + 0.5), window.stepY, firstRow);
  std::uint8_t* target = out.pixels;
  for (std::int32_t j = 0; j < out.height; ++j) {
    // Compared as numbers before any conversion: a sample far outside the source must not
    // be turned into an integer it does not fit in.
    const std::uint8_t* row = nullptr;
    if (y >= 0 && y < static_cast<float>(source.height))
      row = source.pixels + static_cast<std::size_t>(y) * sourceStride;
    float x = firstX;
    for (std::int32_t i = 0; i < out.width; ++i) {
      if (row != nullptr && x >= 0 && x < static_cast<float>(source.width))
        std::memcpy(target, row + static_cast<std::size_t>(x) * 4, 4);
      target += 4;
      x = addStep(x, window.stepX);
    }
    y = addStep(y, window.stepY);
  }
}
