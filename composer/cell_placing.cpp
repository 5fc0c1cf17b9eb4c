#include "composer/cell_placing.h"

#include <cstring>

#include "composer/acceptance_rule.h"
#include "composer/placement_limits.h"
#include "composer/tile_comparators.h"

namespace {

// Copies a tile into the picture with its top-left corner at (x, y); mirrored, pixel i of a
// row lands in column x + width - 1 - i.
void paintTile(PixelImage* picture, const std::uint8_t* tile, int width, int height, int x, int y,
               bool mirrored) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  for (int row = 0; row < height; ++row) {
    std::uint8_t* to =
        picture->pixels + (static_cast<std::size_t>(y + row) * picture->width + x) * 4;
    const std::uint8_t* from = tile + static_cast<std::size_t>(row) * rowBytes;
    if (!mirrored) {
      std::memcpy(to, from, rowBytes);
    } else {
      for (int i = 0; i < width; ++i)
        std::memcpy(to + static_cast<std::size_t>(width - 1 - i) * 4, from + static_cast<std::size_t>(i) * 4, 4);
    }
  }
}

}  // namespace

void paintCandidate(CompositionRun& run, const Offer& offer, const StepBuffers& buffers, std::size_t cell,
                    AdjustmentMode mode, bool mirrored) {
  const std::size_t tilePixels = static_cast<std::size_t>(run.tileWidth) * run.tileHeight;
  const auto cx = static_cast<std::int32_t>(cell % static_cast<std::size_t>(run.cellsAcross));
  const auto cy = static_cast<std::int32_t>(cell / static_cast<std::size_t>(run.cellsAcross));
  AdjustmentParams params;
  prepareAdjustment(mode, offer.tileAverage, run.cellAverages.get() + cell * 3, run.settings, &params);
  std::memcpy(buffers.workingTile, buffers.pristineTile, tilePixels * 4);
  applyAdjustment(mode, params, buffers.workingTile, tilePixels);
  paintTile(run.outputPicture.get(), buffers.workingTile, run.tileWidth, run.tileHeight,
            cx * run.tileWidth, cy * run.tileHeight, mirrored);
}

void placeCells(CompositionRun& run, const Offer& offer, std::size_t first, std::size_t end,
                const StepBuffers& buffers, PlacedCells& placed) {
  const CompositionSettings& settings = run.settings;
  Generator& generator = *run.generator;
  const bool limited = run.limits.active();
  const bool recorded = run.cellRecord != nullptr;
  for (std::size_t j = first; j < end; ++j) {
    const std::int32_t cy = offer.firstRow + static_cast<std::int32_t>(j / run.cellsAcross);
    const std::int32_t cx = static_cast<std::int32_t>(j % run.cellsAcross);
    const std::size_t cell = static_cast<std::size_t>(cy) * run.cellsAcross + cx;
    for (int m = 0; m < kAdjustmentModeCount; ++m) {
      if (!settings.modeEnabled[m]) continue;
      const std::int32_t score = buffers.scores[j * kAdjustmentModeCount + m];
      // A mode that does not apply has no parameters to paint with. The rule rejects it
      // without a draw for any repeat percentage the panel lets through; one far below 0
      // (typed while a job ran) would let it in.
      if (score == NO_SCORE) continue;
      // The limits come before the rule: a candidate they refuse draws nothing.
      if (limited && !limitsAdmit(run, offer, cell, j)) continue;
      if (!acceptCandidate(score, run.bestScores[cell], settings, generator)) continue;
      const bool mirrored = buffers.mirrored[j * kAdjustmentModeCount + m] != 0;
      paintCandidate(run, offer, buffers, cell, static_cast<AdjustmentMode>(m), mirrored);
      if (recorded) notePlacement(run, offer, cell, m, mirrored, score);
      run.bestScores[cell] = score;
      ++run.placements;
      ++placed.placements;
      if (placed.firstCellRow < 0) placed.firstCellRow = cy;
      placed.lastCellRow = cy;
    }
  }
}
