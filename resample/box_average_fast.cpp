// Filter 1, fast form. Integer sums do not depend on the order of their terms, so each
// output row first adds up its source rows column by column into one line of running
// totals (a loop the compiler turns into vector code), and every box of the row then sums
// only its columns of that line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "common/worker_threads.h"
#include "resample/box_span.h"
#include "resample/fast_filters.h"

int resampleBands(std::int32_t width, std::int32_t height) {
  constexpr std::int64_t kPixelsWorthAThread = 1 << 16;
  const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
  if (pixels < kPixelsWorthAThread) return 1;
  const std::int64_t byPixels = pixels / kPixelsWorthAThread;
  return static_cast<int>(std::min<std::int64_t>({availableThreads(), byPixels, height}));
}

bool boxAverageFast(const PixelImage& source, const ResampleWindow& window, PixelImage& out) {
  const std::int32_t width = out.width, height = out.height;
  auto columns = scratchArray<BoxSpan>(static_cast<std::size_t>(width));
  auto rowEdges = scratchArray<float>(static_cast<std::size_t>(height) + 1);
  if (!columns || !rowEdges) return false;

  // Each column's span, and the source columns any box takes at all.
  std::int64_t low = std::numeric_limits<std::int64_t>::max(), high = 0;
  float x = window.x0;
  for (std::int32_t i = 0; i < width; ++i) {
    const float xEnd = addStep(x, window.stepX);
    columns[i] = boxSpan(x, xEnd, source.width);
    if (columns[i].inside > columns[i].first) {
      low = std::min(low, columns[i].first);
      high = std::max(high, columns[i].inside);
    }
    x = xEnd;
  }
  walkBoundaries(window.y0, window.stepY, height, rowEdges.get());
  // No box takes a source pixel: every sum is 0, and out is black already.
  if (low >= high) return true;

  // Four totals a column (byte 3 too, which keeps the loop plain); a column of at most 2^18
  // rows of 255 fits 32 bits.
  const std::size_t lineLength = static_cast<std::size_t>(high - low) * 4;
  const int bands = resampleBands(width, height);
  auto lines = scratchArray<std::uint32_t>(lineLength * static_cast<std::size_t>(bands));
  if (!lines) return false;

  const std::size_t sourceStride = static_cast<std::size_t>(source.width) * 4;
  const std::uint8_t* sourceFrom = source.pixels + static_cast<std::size_t>(low) * 4;
  runInBands(static_cast<std::size_t>(height), bands, [&](int band, std::size_t first, std::size_t last) {
    std::uint32_t* line = lines.get() + lineLength * static_cast<std::size_t>(band);
    std::int64_t lineFirst = -1, lineInside = -1;  // the source rows line holds
    for (std::size_t j = first; j < last; ++j) {
      const BoxSpan rows = boxSpan(rowEdges[j], rowEdges[j + 1], source.height);
      // Neighbouring rows of an enlargement take the same source rows.
      if (rows.first != lineFirst || rows.inside != lineInside) {
        std::memset(line, 0, lineLength * sizeof(std::uint32_t));
        for (std::int64_t r = rows.first; r < rows.inside; ++r) {
          const std::uint8_t* p = sourceFrom + static_cast<std::size_t>(r) * sourceStride;
          for (std::size_t n = 0; n < lineLength; ++n) line[n] += p[n];
        }
        lineFirst = rows.first;
        lineInside = rows.inside;
      }
      std::uint8_t* target = out.pixels + j * static_cast<std::size_t>(width) * 4;
      for (std::int32_t i = 0; i < width; ++i, target += 4) {
        const BoxSpan& span = columns[i];
        const std::int64_t count = rows.count * span.count;
        if (count == 0) continue;
        std::int64_t blue = 0, green = 0, red = 0;
        for (std::int64_t c = span.first; c < span.inside; ++c) {
          const std::uint32_t* totals = line + static_cast<std::size_t>(c - low) * 4;
          blue += totals[0];
          green += totals[1];
          red += totals[2];
        }
        target[0] = static_cast<std::uint8_t>(blue / count);
        target[1] = static_cast<std::uint8_t>(green / count);
        target[2] = static_cast<std::uint8_t>(red / count);
      }
    }
  });
  return true;
}
