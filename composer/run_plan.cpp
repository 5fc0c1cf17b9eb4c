// A run's grid, and what its pictures and tables will hold.
#include "composer/run_plan.h"

#include <algorithm>

#include "common/checked_size.h"
#include "common/worker_pool.h"
#include "composer/cell_scoring.h"
#include "composer/composition_run.h"
#include "composer/threaded_placing.h"
#include "composer/tile_adjustments.h"
#include "resample/resample.h"

namespace {

// Cells of the grid along one side; false when the count is not a number or too large to
// make a picture of.
bool cellsAlong(std::int32_t size, float scale, std::int32_t tile, std::int32_t* cells) {
  const double exact = static_cast<double>(size) * scale / tile;
  if (!(exact < static_cast<double>(kMaxPictureDimension / tile + 1))) return false;  // NaN too
  *cells = exact <= 0 ? 0 : static_cast<std::int32_t>(exact);
  return true;
}

// The bytes of cell rows [first, first + rows) of the pictures and tables, and the most the
// resampler holds beside them while it makes them: the quarter-size rows are made first,
// then the mosaic's rows with their scratch.
struct RowBytes {
  std::uint64_t held;    // mosaic, quarter-size target, averages, best scores
  std::uint64_t making;  // the most held while they are made
};
RowBytes rowBytes(const RunGrid& grid, std::int32_t targetWidth, std::int32_t targetHeight, std::int32_t first,
                  std::int32_t rows, const WorkerPool* pool) {
  const std::uint64_t width = static_cast<std::uint64_t>(grid.width());
  const std::uint64_t cells = static_cast<std::uint64_t>(grid.cellsAcross) * static_cast<std::uint64_t>(rows);
  const std::uint64_t mosaic =
      width * static_cast<std::uint64_t>(grid.tileHeight) * static_cast<std::uint64_t>(rows) * 4;
  const std::uint64_t quick = mosaic / 16;
  const auto w = static_cast<std::int32_t>(grid.width()), h = static_cast<std::int32_t>(grid.height());
  const std::int32_t qh = grid.tileHeight / 4;
  const std::uint64_t quickScratch =
      resampleScratchBytes(targetWidth, targetHeight, w / 4, h / 4, first * qh, rows * qh, ResampleFilter::AreaBilinear,
                           ResampleAspect::Fill, pool);
  const std::uint64_t mosaicScratch =
      resampleScratchBytes(targetWidth, targetHeight, w, h, first * grid.tileHeight, rows * grid.tileHeight,
                           ResampleFilter::AreaBilinear, ResampleAspect::Fill, pool);
  RowBytes bytes;
  bytes.held = mosaic + quick + cells * 3 * sizeof(float) + cells * sizeof(std::int32_t);
  bytes.making = std::max(quick + quickScratch, quick + mosaic + mosaicScratch);
  return bytes;
}

// The scoring buffers of a pass of passCells cells: the cell table (made once, for the
// largest pass), the pass's cell terms and the scoring ahead's ring of offers, at the
// default tuning.
std::uint64_t scoringBytes(const RunGrid& grid, std::uint64_t passCells, const WorkerPool* pool) {
  const int qw = grid.tileWidth / 4, qh = grid.tileHeight / 4;
  std::size_t words = 0;
  cellTableWords(static_cast<std::size_t>(passCells), qw, qh, &words);
  const std::size_t tile = static_cast<std::size_t>(grid.tileWidth) * static_cast<std::size_t>(grid.tileHeight) * 4;
  const bool pooled = pool != nullptr && pool->threads() > 1;
  return words * sizeof(std::uint32_t) + passCellTermsBytes(static_cast<std::size_t>(passCells)) +
         scoreAheadBytes(passCells, tile, static_cast<std::size_t>(qw * qh * 4), pooled, RunTuning{});
}

}  // namespace

RunGrid runGrid(std::int32_t targetWidth, std::int32_t targetHeight, const CompositionSettings& settings) {
  RunGrid grid;
  const std::int32_t longSide = 16 << settings.sizeIndex, shortSide = 12 << settings.sizeIndex;
  const bool landscape = settings.orientation != 0;
  grid.tileWidth = landscape ? longSide : shortSide;
  grid.tileHeight = landscape ? shortSide : longSide;
  std::int32_t across = 0, down = 0;
  grid.fits = cellsAlong(targetWidth, settings.pictureScale, grid.tileWidth, &across) &&
              cellsAlong(targetHeight, settings.pictureScale, grid.tileHeight, &down);
  if (!grid.fits) return grid;
  grid.cellsAcross = across;
  grid.cellsDown = down;
  if (!grid.empty()) {
    const PassPlan plan = planPasses(settings.sizeIndex, across, down);
    grid.rowsPerPass = plan.rowsPerPass;
    grid.passCount = plan.passCount;
  }
  return grid;
}

RunMemory runMemory(const RunGrid& grid, std::int32_t targetWidth, std::int32_t targetHeight, const WorkerPool* pool) {
  RunMemory memory;
  if (!grid.fits || grid.empty()) return memory;
  const std::int32_t passRows = std::min(grid.rowsPerPass, grid.cellsDown);
  const std::uint64_t passCells = static_cast<std::uint64_t>(grid.cellsAcross) * static_cast<std::uint64_t>(passRows);
  const std::uint64_t scoring = scoringBytes(grid, passCells, pool);
  // In memory: everything made at the start, then the scoring buffers beside it.
  const RowBytes whole = rowBytes(grid, targetWidth, targetHeight, 0, grid.cellsDown, pool);
  memory.inMemory = std::max(whole.making, whole.held + scoring);
  // Streamed: one pass's rows; those of a later pass are made after the earlier pass's have
  // gone, while the cell table stays.
  const RowBytes pass = rowBytes(grid, targetWidth, targetHeight, 0, passRows, pool);
  std::size_t tableWords = 0;
  cellTableWords(static_cast<std::size_t>(passCells), grid.tileWidth / 4, grid.tileHeight / 4, &tableWords);
  const std::uint64_t laterTable = grid.passCount > 1 ? tableWords * sizeof(std::uint32_t) : 0;
  memory.streamed = std::max(pass.making + laterTable, pass.held + scoring);
  return memory;
}
