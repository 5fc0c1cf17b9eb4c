// Making a band of cell rows of a run's pictures and tables, and a streamed run's turn from
// one pass to the next.
#include "composer/pass_bands.h"

#include <cstddef>
#include <cstdint>

#include "common/checked_size.h"
#include "common/engine_events.h"
#include "resample/resample.h"

namespace {

// Each entry is the mean red, green and blue of the cell's quick-target pixels: the integer
// sums times 1 over the cell's quick pixels, as a float. quick holds the cell rows from
// firstCellRow on.
void fillCellAverages(const CompositionRun& run, const PixelImage& quick, std::int32_t cellRows, float* entry) {
  const int qw = run.tileWidth / 4, qh = run.tileHeight / 4;
  const float q = static_cast<float>(1.0 / (run.tileWidth * run.tileHeight / 16));
  for (std::int32_t cy = 0; cy < cellRows; ++cy)
    for (std::int32_t cx = 0; cx < run.cellsAcross; ++cx, entry += 3) {
      // Whole-number sums are exact, and at 255 per pixel they fit 32 bits up to about 8.4 million
      // quick pixels a cell.
      std::int32_t red = 0, green = 0, blue = 0;
      for (int row = 0; row < qh; ++row) {
        // cy counts from the band's first row, not the grid's, because quick begins there.
        const std::uint8_t* p =
            quick.pixels +
            (static_cast<std::size_t>(cy * qh + row) * quick.width + static_cast<std::size_t>(cx) * qw) * 4;
        for (int i = 0; i < qw; ++i, p += 4) {
          blue += p[0];
          green += p[1];
          red += p[2];
        }
      }
      entry[0] = static_cast<float>(static_cast<double>(red) * q);
      entry[1] = static_cast<float>(static_cast<double>(green) * q);
      entry[2] = static_cast<float>(static_cast<double>(blue) * q);
    }
}

// The run has stopped: nothing more is made or written, and the unfinished result goes.
bool stopRun(CompositionRun& run) {
  // With no current MiniPic, a later step() returns at once. The false returned here is passed on
  // by turnPass, which tells step() that the run has ended.
  run.currentMiniPic = nullptr;
  run.runEnding.stopped = true;
  run.runEnding.saveAttempted = true;
  run.runEnding.save = SaveResult::Failed;
  run.releaseTables();
  run.releaseStream();
  return false;
}

}  // namespace

// Fills rows only on full success; on failure the caller's rows are untouched and whatever was
// made is freed with the local copy.
bool makeHeldRows(const CompositionRun& run, const PixelImage& target, std::int32_t firstCellRow, std::int32_t cellRows,
                  HeldRows* rows) {
  const std::int64_t width = std::int64_t{run.tileWidth} * run.cellsAcross;
  const std::int64_t height = std::int64_t{run.tileHeight} * run.cellsDown;
  std::size_t pixelBytes, cells, averageCount;
  // The row test subtracts rather than adds, so that it cannot overflow. The byte cap applies to
  // the band alone; the whole mosaic is checked without one, since only its sides matter here.
  if (firstCellRow < 0 || cellRows < 0 || cellRows > run.cellsDown - firstCellRow ||
      !pictureBytes(width, std::int64_t{run.tileHeight} * cellRows, &pixelBytes) ||
      !pictureBytes(width, height, &pixelBytes, SIZE_MAX) ||
      !checkedMultiply(static_cast<std::size_t>(run.cellsAcross), static_cast<std::size_t>(cellRows), &cells) ||
      !checkedMultiply(cells, 3, &averageCount))
    return false;
  const auto w = static_cast<std::int32_t>(width), h = static_cast<std::int32_t>(height);
  const std::int32_t qh = run.tileHeight / 4;
  HeldRows made;
  // The resampler gets the size of the whole mosaic and the band as a range of rows, so every band
  // is cut from the same scaling of the target.
  made.quickTarget.reset(resampleRows(&target, w / 4, h / 4, firstCellRow * qh, cellRows * qh,
                                      ResampleFilter::AreaBilinear, ResampleAspect::Fill, run.pool));
  if (made.quickTarget)
    made.mosaic.reset(resampleRows(&target, w, h, firstCellRow * run.tileHeight, cellRows * run.tileHeight,
                                   ResampleFilter::AreaBilinear, ResampleAspect::Fill, run.pool));
  // Each piece is made only if the one before it succeeded, so the single test of bestScores
  // catches a failure at any stage.
  if (made.mosaic) made.cellAverages = alignedArray<float>(averageCount);
  if (made.cellAverages) made.bestScores = alignedArray<std::int32_t>(cells);
  if (made.bestScores == nullptr) return false;
  // Grows with the tile's area: 64 by 48 gives 3072 * 65536 = 201326592. The product fits 32 bits
  // only for tiles under 32768 pixels.
  const std::int32_t startScore = run.tileWidth * run.tileHeight * 65536;
  for (std::size_t i = 0; i < cells; ++i) made.bestScores[i] = startScore;
  fillCellAverages(run, *made.quickTarget, cellRows, made.cellAverages.get());
  *rows = std::move(made);
  return true;
}

// The end is exclusive and cut at the grid: 10 rows at 4 per pass give 0 to 4, 4 to 8 and 8 to 10.
PassRows passRows(const CompositionRun& run, std::int32_t passIndex) {
  PassRows rows;
  rows.first = passIndex * run.rowsPerPass;
  rows.end = rows.first + run.rowsPerPass < run.cellsDown ? rows.first + run.rowsPerPass : run.cellsDown;
  return rows;
}

bool holdPassRows(CompositionRun& run) {
  const PassRows pass = passRows(run, run.passIndex);
  // The earlier pass's rows go first, so that two passes are never held at once.
  run.outputPicture.reset();
  run.quickTarget.reset();
  run.cellAverages.reset();
  run.bestScores.reset();
  HeldRows rows;
  // A failure here leaves the run with no rows at all, as the old ones are already gone; both
  // callers then release the tables and the stream.
  if (!makeHeldRows(run, *run.streamTarget, pass.first, pass.end - pass.first, &rows)) return false;
  run.outputPicture = std::move(rows.mosaic);
  run.quickTarget = std::move(rows.quickTarget);
  run.cellAverages = std::move(rows.cellAverages);
  run.bestScores = std::move(rows.bestScores);
  // Changes together with the tables, whose first entry now belongs to this grid row.
  run.heldFirstCellRow = pass.first;
  return true;
}

// step() has already advanced passIndex, so the picture still held belongs to the pass before it.
bool turnPass(CompositionRun& run) {
  if (!run.streamed) return true;
  const PixelImage& ended = *run.outputPicture;
  // The finished rows must be written before holdPassRows drops them. Passes run from the top
  // down, so the file receives its rows in order.
  if (!run.resultSave->writeRows(ended.pixels, ended.height)) {
    emitStatusf("Could not save result: %s", run.resultFile);
    return stopRun(run);
  }
  // No pass is left to make rows for; step() goes on to completeRun.
  if (run.passIndex == run.passCount) {
    run.outputPicture.reset();
    return true;
  }
  if (!holdPassRows(run)) {
    emitStatusf("Not enough memory for pass %i / %i", run.passIndex + 1, run.passCount);
    return stopRun(run);
  }
  return true;
}
