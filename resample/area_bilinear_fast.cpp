// Filter 2, fast form. A box's pieces along one axis, with their taps, fractions and
// lengths, depend only on its column (or row), so they are cut once per column and once per
// row instead of once per pixel; and the interpolation along a source row depends only on
// the row and the column piece, so it is done once per source row. Every pixel then adds
// the same terms in the same order with the same roundings as the plain filter
// (area_bilinear_rows.h, eight pixels at a time on the AVX-512 path).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/checked_size.h"

#include "common/worker_pool.h"
#include "resample/area_bilinear_rows.h"
#include "resample/bilinear_pieces.h"
#include "resample/fast_filters.h"

namespace {

using Piece = BilinearPiece;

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

// The pieces of the boxes along an axis in all, and the most one box has.
void countPieces(const float* edges, std::int32_t boxes, std::int32_t size, std::size_t* total, std::size_t* most,
                 std::size_t* first = nullptr) {
  *total = 0;
  *most = 0;
  for (std::int32_t i = 0; i < boxes; ++i) {
    if (first != nullptr) first[i] = *total;
    std::size_t pieces = 0;
    walkPieces(edges[i], edges[i + 1], size, [&](const Piece&) { ++pieces; });
    *total += pieces;
    *most = std::max(*most, pieces);
  }
  if (first != nullptr) first[boxes] = *total;
}

bool cutAxis(const float* edges, std::int32_t boxes, std::int32_t size, AxisPieces& axis) {
  axis.first = scratchArray<std::size_t>(static_cast<std::size_t>(boxes) + 1);
  if (!axis.first) return false;
  std::size_t total, most;
  countPieces(edges, boxes, size, &total, &most, axis.first.get());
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

// The first half of every piece's interpolation, along the row: for source row r (nullptr
// outside the picture) and each column piece p, near x P(low) + far x P(high) per channel,
// the value the plain filter calls top or bottom. Outside the picture every tap is 0 and so
// is the value, exactly as the plain filter's sums of zero taps.
void interpolateAlongRow(const std::uint8_t* row, const Piece* pieces, std::size_t count, double* line) {
  for (std::size_t q = 0; q < count; ++q) {
    const Piece& p = pieces[q];
    const std::int64_t left = p.low == kOutside ? -1 : std::int64_t{p.low} * 4;
    const std::int64_t right = p.high == kOutside ? -1 : std::int64_t{p.high} * 4;
    for (int k = 0; k < 3; ++k) line[k * count + q] = p.near * tap(row, left, k) + p.far * tap(row, right, k);
  }
}

// Scratch the rows of one output picture may take at most: past it the plain filter runs
// (only shapes far from any caller's, where one box spans thousands of source rows).
constexpr std::size_t kMostLineBytes = std::size_t{64} << 20;

}  // namespace

bool areaBilinearFast(const PixelImage& source, const ResampleWindow& window, std::int32_t bandFirstRow,
                      PixelImage& out, WorkerPool* pool) {
  const std::int32_t width = out.width, height = out.height;
  auto columnEdges = scratchArray<float>(static_cast<std::size_t>(width) + 1);
  auto rowEdges = scratchArray<float>(static_cast<std::size_t>(height) + 1);
  if (!columnEdges || !rowEdges) return false;
  walkBoundaries(window.x0, window.stepX, width, columnEdges.get());
  walkBoundaries(walkSteps(window.y0, window.stepY, bandFirstRow), window.stepY, height, rowEdges.get());
  AxisPieces columns, rows;
  if (!cutAxis(columnEdges.get(), width, source.width, columns) ||
      !cutAxis(rowEdges.get(), height, source.height, rows))
    return false;

  // Each source row is interpolated along once into a line and kept while output rows use
  // it. One output row's pieces take consecutive source rows, at most one more than its
  // pieces, so that many lines (a ring indexed by row) hold all it needs.
  std::size_t mostPieces = 0;
  for (std::int32_t j = 0; j < height; ++j) mostPieces = std::max(mostPieces, rows.first[j + 1] - rows.first[j]);
  const std::size_t slots = mostPieces + 1;
  const std::size_t lineLength = columns.first[width] * 3;
  const int bands = resampleBands(width, height, pool);
  std::size_t lineBytes;
  if (!checkedMultiply3(slots + 1, lineLength * sizeof(double), static_cast<std::size_t>(bands), &lineBytes) ||
      lineBytes > kMostLineBytes)
    return false;
  auto lines = scratchArray<double>((slots * static_cast<std::size_t>(bands) + 1) * lineLength + 1);
  auto lineRows = scratchArray<std::int64_t>(slots * static_cast<std::size_t>(bands));
  auto linePointers = scratchArray<const double*>(2 * mostPieces * static_cast<std::size_t>(bands));
  if (!lines || !lineRows || !linePointers) return false;
  const double** rowLines = linePointers.get();
  double* outsideLine = lines.get() + slots * static_cast<std::size_t>(bands) * lineLength;
  interpolateAlongRow(nullptr, columns.pieces.get(), columns.first[width], outsideLine);

  const double sx = window.sx;
  const double sy = window.sy;
  const AreaBilinearRowKernel rowKernel = areaBilinearRowKernel();
  // The column pieces' lengths in a row of their own, for the row kernels to load together.
  auto columnLengths = scratchArray<double>(std::max<std::size_t>(columns.first[width], 1));
  if (!columnLengths) return false;
  for (std::size_t q = 0; q < columns.first[width]; ++q) columnLengths[q] = columns.pieces[q].length;
  const std::size_t stride = static_cast<std::size_t>(source.width) * 4;
  runRowBands(pool, height, bands, [&](int band, std::size_t firstRow, std::size_t lastRow) {
    double* ring = lines.get() + static_cast<std::size_t>(band) * slots * lineLength;
    std::int64_t* ringRows = lineRows.get() + static_cast<std::size_t>(band) * slots;
    for (std::size_t n = 0; n < slots; ++n) ringRows[n] = -1;
    auto lineOf = [&](std::int32_t r) -> const double* {
      if (r == kOutside) return outsideLine;
      const std::size_t slot = static_cast<std::size_t>(r) % slots;
      double* line = ring + slot * lineLength;
      if (ringRows[slot] != r) {
        interpolateAlongRow(source.pixels + static_cast<std::size_t>(r) * stride, columns.pieces.get(),
                            columns.first[width], line);
        ringRows[slot] = r;
      }
      return line;
    };
    for (std::size_t j = firstRow; j < lastRow; ++j) {
      const Piece* rowFirst = rows.pieces.get() + rows.first[j];
      const Piece* rowLast = rows.pieces.get() + rows.first[j + 1];
      if (rowFirst == rowLast) continue;
      // The lines of this row's pieces, top and bottom for each, looked up once per row.
      const double** pieceLines = rowLines + static_cast<std::size_t>(band) * 2 * mostPieces;
      for (const Piece* rp = rowFirst; rp != rowLast; ++rp) {
        pieceLines[(rp - rowFirst) * 2] = lineOf(rp->low);
        pieceLines[(rp - rowFirst) * 2 + 1] = lineOf(rp->high);
      }
      AreaBilinearRow row;
      row.target = out.pixels + j * static_cast<std::size_t>(width) * 4;
      row.width = width;
      row.columnFirst = columns.first.get();
      row.columnLength = columnLengths.get();
      row.rowPieces = rowFirst;
      row.rowPieceCount = static_cast<std::size_t>(rowLast - rowFirst);
      row.pieceLines = pieceLines;
      row.planeLength = columns.first[width];
      row.sx = sx;
      row.sy = sy;
      rowKernel(row);
    }
  });
  return true;
}

std::size_t areaBilinearFastScratch(std::int32_t sourceWidth, std::int32_t sourceHeight, const ResampleWindow& window,
                                    std::int32_t firstRow, std::int32_t width, std::int32_t rowCount,
                                    const WorkerPool* pool) {
  // What areaBilinearFast allocates, array by array.
  std::vector<float> columnEdges(static_cast<std::size_t>(width) + 1), rowEdges(static_cast<std::size_t>(rowCount) + 1);
  walkBoundaries(window.x0, window.stepX, width, columnEdges.data());
  walkBoundaries(walkSteps(window.y0, window.stepY, firstRow), window.stepY, rowCount, rowEdges.data());
  std::size_t columnPieces, rowPieces, mostColumnPieces, mostPieces;
  countPieces(columnEdges.data(), width, sourceWidth, &columnPieces, &mostColumnPieces);
  countPieces(rowEdges.data(), rowCount, sourceHeight, &rowPieces, &mostPieces);
  const std::size_t slots = mostPieces + 1;
  const std::size_t lineLength = columnPieces * 3;
  const auto bands = static_cast<std::size_t>(resampleBands(width, rowCount, pool));
  // A band's ring only fills the lines of the source rows its output rows take, at most
  // slots of them: the rows are split among the bands as the pool's runRanges splits them.
  std::size_t touched = 0;
  const auto count = static_cast<std::size_t>(rowCount);
  for (std::size_t b = 0; b < bands; ++b) {
    const std::size_t first = count / bands * b + (count % bands) * b / bands;
    const std::size_t last = count / bands * (b + 1) + (count % bands) * (b + 1) / bands;
    std::int64_t lowest = -1, highest = -2;
    for (std::size_t j = first; j < last; ++j)
      walkPieces(rowEdges[j], rowEdges[j + 1], sourceHeight, [&](const Piece& p) {
        for (std::int32_t r : {p.low, p.high})
          if (r != kOutside) {
            if (lowest < 0 || r < lowest) lowest = r;
            if (r > highest) highest = r;
          }
      });
    touched += std::min(slots, static_cast<std::size_t>(highest - lowest + 1));
  }
  return (columnEdges.size() + rowEdges.size()) * sizeof(float) +
         (static_cast<std::size_t>(width) + static_cast<std::size_t>(rowCount) + 2) * sizeof(std::size_t) +
         (std::max<std::size_t>(columnPieces, 1) + std::max<std::size_t>(rowPieces, 1)) * sizeof(Piece) +
         std::max<std::size_t>(columnPieces, 1) * sizeof(double) + ((touched + 1) * lineLength + 1) * sizeof(double) +
         slots * bands * sizeof(std::int64_t) + 2 * mostPieces * bands * sizeof(const double*);
}
