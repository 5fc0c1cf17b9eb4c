// Filter 2, fast form. A box's pieces along one axis, with their taps, fractions and
// lengths, depend only on its column (or row), so they are cut once per column and once per
// row instead of once per pixel. Every pixel then adds the same terms in the same order
// with the same roundings as the plain filter.
#include <cstddef>
#include <cstdint>

#include "common/worker_threads.h"
#include "resample/bilinear_pieces.h"
#include "resample/fast_filters.h"

namespace {

// One piece [a, b) of a box along one axis.
struct Piece {
  double length;        // b - a
  double near;          // 1 - f: the weight of the low tap
  double far;           // f, the midpoint's place in its unit square: the high tap's weight
  std::int32_t low;     // source index of the low tap, or kOutside
  std::int32_t high;    // and of the high tap
};

// The pieces of every box along an axis: box i has pieces[first[i]] to pieces[first[i + 1]).
struct AxisPieces {
  std::unique_ptr<std::size_t[]> first;
  std::unique_ptr<Piece[]> pieces;
};

// Walks box start to end as the plain filter does; calls take(piece) for each piece.
template <class Take>
void walkPieces(float start, float end, std::int32_t size, Take take) {
  if (!takesAny(start, end, size)) return;
  for (float a = firstUsefulStart(start); a < end && a < static_cast<float>(size);) {
    const float b = pieceEnd(a, end);
    const PieceTaps taps = pieceTaps(a, size);
    const float f = pieceFraction(a, b);
    take(Piece{static_cast<double>(b) - a, 1.0 - static_cast<double>(f), f, taps.low, taps.high});
    a = b;
  }
}

bool cutAxis(const float* edges, std::int32_t boxes, std::int32_t size, AxisPieces& axis) {
  axis.first = scratchArray<std::size_t>(static_cast<std::size_t>(boxes) + 1);
  if (!axis.first) return false;
  std::size_t total = 0;
  for (std::int32_t i = 0; i < boxes; ++i) {
    axis.first[i] = total;
    walkPieces(edges[i], edges[i + 1], size, [&](const Piece&) { ++total; });
  }
  axis.first[boxes] = total;
  axis.pieces = scratchArray<Piece>(total == 0 ? 1 : total);
  if (!axis.pieces) return false;
  Piece* next = axis.pieces.get();
  for (std::int32_t i = 0; i < boxes; ++i)
    walkPieces(edges[i], edges[i + 1], size, [&](const Piece& p) { *next++ = p; });
  return true;
}

// Channel k at column offset of row, 0 for a row or column outside the picture.
inline double tap(const std::uint8_t* row, std::int64_t offset, int k) {
  return row != nullptr && offset >= 0 ? row[offset + k] : 0;
}

}  // namespace

bool areaBilinearFast(const PixelImage& source, const ResampleWindow& window, PixelImage& out) {
  const std::int32_t width = out.width, height = out.height;
  auto columnEdges = scratchArray<float>(static_cast<std::size_t>(width) + 1);
  auto rowEdges = scratchArray<float>(static_cast<std::size_t>(height) + 1);
  if (!columnEdges || !rowEdges) return false;
  walkBoundaries(window.x0, window.stepX, width, columnEdges.get());
  walkBoundaries(window.y0, window.stepY, height, rowEdges.get());
  AxisPieces columns, rows;
  if (!cutAxis(columnEdges.get(), width, source.width, columns) ||
      !cutAxis(rowEdges.get(), height, source.height, rows))
    return false;

  const double sx = window.sx;
  const double sy = window.sy;
  const std::size_t stride = static_cast<std::size_t>(source.width) * 4;
  auto sourceRow = [&](std::int32_t r) -> const std::uint8_t* {
    return r == kOutside ? nullptr : source.pixels + static_cast<std::size_t>(r) * stride;
  };
  auto offset = [](std::int32_t c) -> std::int64_t { return c == kOutside ? -1 : std::int64_t{c} * 4; };

  runInBands(static_cast<std::size_t>(height), resampleBands(width, height),
             [&](int, std::size_t firstRow, std::size_t lastRow) {
    for (std::size_t j = firstRow; j < lastRow; ++j) {
      const Piece* rowFirst = rows.pieces.get() + rows.first[j];
      const Piece* rowLast = rows.pieces.get() + rows.first[j + 1];
      if (rowFirst == rowLast) continue;
      std::uint8_t* target = out.pixels + j * static_cast<std::size_t>(width) * 4;
      for (std::int32_t i = 0; i < width; ++i, target += 4) {
        const Piece* columnFirst = columns.pieces.get() + columns.first[i];
        const Piece* columnLast = columns.pieces.get() + columns.first[i + 1];
        if (columnFirst == columnLast) continue;
        float sums[3] = {0.0f, 0.0f, 0.0f};
        for (const Piece* rp = rowFirst; rp != rowLast; ++rp) {
          const std::uint8_t* topRow = sourceRow(rp->low);
          const std::uint8_t* bottomRow = sourceRow(rp->high);
          for (const Piece* cp = columnFirst; cp != columnLast; ++cp) {
            const double w = static_cast<float>(cp->length * rp->length * sx * sy);
            const std::int64_t left = offset(cp->low), right = offset(cp->high);
            for (int k = 0; k < 3; ++k) {
              const double top = cp->near * tap(topRow, left, k) + cp->far * tap(topRow, right, k);
              const double bottom = cp->near * tap(bottomRow, left, k) + cp->far * tap(bottomRow, right, k);
              const double value = rp->near * top + rp->far * bottom;
              sums[k] = static_cast<float>(static_cast<double>(sums[k]) + value * w);
            }
          }
        }
        for (int k = 0; k < 3; ++k) {
          const auto level = static_cast<std::int32_t>(sums[k]);
          target[k] = static_cast<std::uint8_t>(level > 255 ? 255 : level);
        }
      }
    }
  });
  return true;
}
