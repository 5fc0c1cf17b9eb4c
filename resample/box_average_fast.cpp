// Filter 1, fast form. Integer sums do not depend on the order of their terms, so each
// output row first adds up its source rows column by column into one line of totals (loops
// the compiler turns into vector code), and every box of the row then sums only its columns
// of that line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "common/worker_pool.h"
#include "resample/box_span.h"
#include "resample/fast_filters.h"

namespace {

// line[n] = the sum of byte n of source rows first to inside - 1, each row starting at from.
// The rows are summed down strips of 64 bytes in 16-bit totals, at most 257 rows at a time
// (257 x 255 still fits), which halves the widening work of adding each row into line.
void sumRows(const std::uint8_t* from, std::size_t stride, std::int64_t first, std::int64_t inside, std::size_t length,
             std::uint32_t* line) {
  constexpr std::size_t kStrip = 64;
  constexpr std::int64_t kRowsAtATime = 257;
  std::memset(line, 0, length * sizeof(std::uint32_t));
  for (std::int64_t top = first; top < inside; top += kRowsAtATime) {
    const std::int64_t end = std::min(inside, top + kRowsAtATime);
    const std::uint8_t* rowsFrom = from + static_cast<std::size_t>(top) * stride;
    std::size_t x = 0;
    for (; x + kStrip <= length; x += kStrip) {
      // Started from the first row rather than cleared, which compilers make a slow store.
      std::uint16_t totals[kStrip];
      const std::uint8_t* p = rowsFrom + x;
      for (std::size_t n = 0; n < kStrip; ++n) totals[n] = p[n];
      p += stride;
      for (std::int64_t r = top + 1; r < end; ++r, p += stride)
        for (std::size_t n = 0; n < kStrip; ++n) totals[n] = static_cast<std::uint16_t>(totals[n] + p[n]);
      for (std::size_t n = 0; n < kStrip; ++n) line[x + n] += totals[n];
    }
    for (; x < length; ++x) {
      std::uint32_t total = 0;
      const std::uint8_t* p = rowsFrom + x;
      for (std::int64_t r = top; r < end; ++r, p += stride) total += *p;
      line[x] += total;
    }
  }
}

// sum / count with the remainder dropped, for 0 <= sum < 2^53 and count >= 1, through one
// double division, which pipelines where an integer division would stall. It is exact: a
// quotient that is not whole lies at least 1 / count below the next whole number k, while
// the division's rounding moves it by at most k x 2^-53, which is less since k x count <=
// sum < 2^53. A box sums at most 2^36 pixels of 255, well inside.
inline std::int64_t quotient(std::int64_t sum, std::int64_t count) {
  return static_cast<std::int64_t>(static_cast<double>(sum) / static_cast<double>(count));
}

}  // namespace

int resampleBands(std::int32_t width, std::int32_t height, const WorkerPool* pool) {
  // Below this many pixels one thread is quicker; above it, a thread per eighth of that
  // many (some 0.3 ms of work, far more than a wake-up: the 480 x 360 quarter-size target
  // of the default run took 2.2 ms on 5 threads, 1.5 ms on 15).
  constexpr std::int64_t kPixelsWorthThreads = 1 << 16;
  const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
  if (pool == nullptr || pixels < kPixelsWorthThreads) return 1;
  const std::int64_t byPixels = pixels / (kPixelsWorthThreads / 8);
  return static_cast<int>(std::min<std::int64_t>({pool->threads(), byPixels, height}));
}

void runRowBands(WorkerPool* pool, std::int32_t height, int bands,
                 const std::function<void(int band, std::size_t first, std::size_t last)>& work) {
  if (pool == nullptr || bands <= 1) {
    if (height > 0) work(0, 0, static_cast<std::size_t>(height));
    return;
  }
  pool->runRanges(static_cast<std::size_t>(height), bands, work);
}

bool boxAverageFast(const PixelImage& source, const ResampleWindow& window, std::int32_t firstRow, PixelImage& out,
                    WorkerPool* pool) {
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
  walkBoundaries(walkSteps(window.y0, window.stepY, firstRow), window.stepY, height, rowEdges.get());
  // No box takes a source pixel: every sum is 0, and out is black already.
  if (low >= high) return true;

  // Four totals a column (byte 3 too, which keeps the loop plain); a column of at most 2^18
  // rows of 255 fits 32 bits.
  const std::size_t lineLength = static_cast<std::size_t>(high - low) * 4;
  const int bands = resampleBands(width, height, pool);
  auto lines = scratchArray<std::uint32_t>(lineLength * static_cast<std::size_t>(bands));
  if (!lines) return false;

  const std::size_t sourceStride = static_cast<std::size_t>(source.width) * 4;
  const std::uint8_t* sourceFrom = source.pixels + static_cast<std::size_t>(low) * 4;
  runRowBands(pool, height, bands, [&](int band, std::size_t first, std::size_t last) {
    std::uint32_t* line = lines.get() + lineLength * static_cast<std::size_t>(band);
    std::int64_t lineFirst = -1, lineInside = -1;  // the source rows line holds
    for (std::size_t j = first; j < last; ++j) {
      const BoxSpan rows = boxSpan(rowEdges[j], rowEdges[j + 1], source.height);
      // Neighbouring rows of an enlargement take the same source rows.
      if (rows.first != lineFirst || rows.inside != lineInside) {
        sumRows(sourceFrom, sourceStride, rows.first, rows.inside, lineLength, line);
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
        target[0] = static_cast<std::uint8_t>(quotient(blue, count));
        target[1] = static_cast<std::uint8_t>(quotient(green, count));
        target[2] = static_cast<std::uint8_t>(quotient(red, count));
      }
    }
  });
  return true;
}

std::size_t boxAverageFastScratch(std::int32_t sourceWidth, std::int32_t width, std::int32_t rowCount,
                                  const WorkerPool* pool) {
  // The spans and row edges, and a line of totals per band over at most every source column.
  const auto bands = static_cast<std::size_t>(resampleBands(width, rowCount, pool));
  return static_cast<std::size_t>(width) * sizeof(BoxSpan) + (static_cast<std::size_t>(rowCount) + 1) * sizeof(float) +
         static_cast<std::size_t>(sourceWidth) * 4 * sizeof(std::uint32_t) * bands;
}
