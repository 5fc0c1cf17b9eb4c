// Placing a scored MiniPic: the repeat limits and the acceptance rule for each candidate in
// cell and mode order, and the painting of what they took.
#include "composer/cell_placing.h"

#include <cstring>

#include "composer/placement_limits.h"
#include "composer/tile_comparators.h"

namespace {

// Copies a tile into the picture with its top-left corner at (x, y); mirrored, pixel i of a
// row lands in column x + width - 1 - i.
void paintTile(PixelImage* picture, const std::uint8_t* tile, int width, int height, int x, int y, bool mirrored) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  for (int row = 0; row < height; ++row) {
    // The row is widened to size_t before the multiplication, so the offset into a large mosaic is
    // not worked out in int. Pixels are 4 bytes each.
    std::uint8_t* to = picture->pixels + (static_cast<std::size_t>(y + row) * picture->width + x) * 4;
    const std::uint8_t* from = tile + static_cast<std::size_t>(row) * rowBytes;
    if (!mirrored) {
      std::memcpy(to, from, rowBytes);
    } else {
      // Whole 4-byte pixels swap places, so the bytes within a pixel keep their order: at width 3,
      // pixels 0, 1, 2 land in columns 2, 1, 0.
      for (int i = 0; i < width; ++i)
        std::memcpy(to + static_cast<std::size_t>(width - 1 - i) * 4, from + static_cast<std::size_t>(i) * 4, 4);
    }
  }
}

}  // namespace

// The order of the loops matters: a take lowers or raises the best score that the cell's next mode
// is judged against, and each draw moves the run's generator on for the candidates after it.
void placeCells(CompositionRun& run, const Offer& offer, std::size_t first, std::size_t end, const StepBuffers& buffers,
                PlacedCells& placed) {
  for (std::size_t j = first; j < end; ++j)
    for (int m = 0; m < kAdjustmentModeCount; ++m)
      if (run.settings.modeEnabled[m]) placeCandidate(run, offer, buffers, j, m, placed);
}

bool limitsAdmitCandidate(CompositionRun& run, const Offer& offer, std::size_t j) {
  // The record and the limits are of the whole grid: cell counts from the grid's first.
  const std::size_t cell = static_cast<std::size_t>(offer.firstRow) * static_cast<std::size_t>(run.cellsAcross) + j;
  return limitsAdmit(run, offer, cell, j);
}

void noteTake(CompositionRun& run, const Offer& offer, const StepBuffers& buffers, std::int32_t score, std::size_t j,
              int m, PlacedCells& placed) {
  (&run.bestScore(offer.firstRow, 0))[j] = score;
  const std::size_t cell = static_cast<std::size_t>(offer.firstRow) * static_cast<std::size_t>(run.cellsAcross) + j;
  // Bit m of the cell's mask belongs to mode m: a mask of 5 (binary 101) means mirrored for modes
  // 0 and 2 and not for mode 1.
  if (run.cellRecord != nullptr) notePlacement(run, offer, cell, m, (buffers.mirrored[j] >> m & 1) != 0, score);
  ++run.placements;
  ++placed.placements;
  const std::int32_t cy = offer.firstRow + static_cast<std::int32_t>(j / run.cellsAcross);
  // A negative firstCellRow means nothing has been placed yet. Rows are not compared, so the span
  // from first to last is right only while takes come in ascending cell order.
  if (placed.firstCellRow < 0) placed.firstCellRow = cy;
  placed.lastCellRow = cy;
}

void paintCandidate(CompositionRun& run, const Offer& offer, const StepBuffers& buffers, std::size_t j, int m,
                    std::uint8_t* workingTile) {
  paintInCell(run, offer, buffers, j, static_cast<AdjustmentMode>(m), (buffers.mirrored[j] >> m & 1) != 0, workingTile);
}

void paintInCell(CompositionRun& run, const Offer& offer, const StepBuffers& buffers, std::size_t j,
                 AdjustmentMode mode, bool mirrored, std::uint8_t* workingTile) {
  const std::int32_t cy = offer.firstRow + static_cast<std::int32_t>(j / run.cellsAcross);
  const std::int32_t cx = static_cast<std::int32_t>(j % run.cellsAcross);
  AdjustmentParams params;
  prepareAdjustment(mode, offer.tileAverage, run.cellAverage(cy, cx), run.settings, &params);
  const std::size_t tilePixels = static_cast<std::size_t>(run.tileWidth) * run.tileHeight;
  // adjustTile works on workingTile in place, so each candidate starts from a new copy; otherwise
  // it would be adjusted on top of the previous one.
  std::memcpy(workingTile, buffers.pristineTile, tilePixels * 4);
  adjustTile(mode, params, buffers, workingTile, tilePixels);
  // The cell's average is looked up by its grid row, but the pixels go to the row heldCellRow
  // gives for it. Mirroring happens only in this final copy.
  paintTile(run.heldMosaic(), workingTile, run.tileWidth, run.tileHeight, cx * run.tileWidth,
            run.heldCellRow(cy) * run.tileHeight, mirrored);
}

bool placeCandidate(CompositionRun& run, const Offer& offer, const StepBuffers& buffers, std::size_t j, int m,
                    PlacedCells& placed) {
  // Scores lie cell by cell, one per mode. Null odds make acceptInCell work them out from the best
  // score at this moment, including any take by an earlier mode.
  if (!acceptInCell(run, offer, buffers, buffers.scores[j * kAdjustmentModeCount + m], j, m, nullptr, *run.generator,
                    placed))
    return false;
  paintCandidate(run, offer, buffers, j, m, buffers.workingTile);
  return true;
}
