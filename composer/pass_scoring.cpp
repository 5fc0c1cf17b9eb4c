// The two ways a pass is scored. With the two comparators each cell's target pixels come
// from the pass's cell table, classified and reversed once per pass, and every candidate is
// scored plain and mirrored at once; under the scalar switch QUILTORA_SCALAR=1 (or with
// another comparator) the plain loop calls the comparator itself, which the tests compare
// with. Both give the same scores and mirrored marks.
#include "composer/pass_scoring.h"

#include <cassert>
#include <cstring>

#include "common/thread_settings.h"
#include "composer/tile_comparators.h"

namespace {

// Reverses the order of the pixels within each row.
void mirrorRows(std::uint8_t* pixels, int width, int height) {
  for (int row = 0; row < height; ++row) {
    std::uint8_t* left = pixels + static_cast<std::size_t>(row) * width * 4;
    std::uint8_t* right = left + static_cast<std::size_t>(width - 1) * 4;
    for (; left < right; left += 4, right -= 4) {
      std::uint8_t t[4];
      std::memcpy(t, left, 4);
      std::memcpy(left, right, 4);
      std::memcpy(right, t, 4);
    }
  }
}

// Scores the cells [first, end) of the pass (counted row-major from the pass's first cell)
// in every mode into scores and mirrored. workingQuick is this caller's own copy.
void scoreCells(const Offer& offer, std::size_t first, std::size_t end, std::uint8_t* workingQuick,
                std::int32_t* scores, std::uint8_t* mirrored) {
  const CompositionRun& run = *offer.run;
  const CompositionSettings& settings = run.settings;
  const std::size_t quickBytes = offer.quickPixels * 4;
  bool quickDirty = true;
  for (std::size_t j = first; j < end; ++j) {
    const std::int32_t cy = offer.firstRow + static_cast<std::int32_t>(j / run.cellsAcross);
    const std::int32_t cx = static_cast<std::int32_t>(j % run.cellsAcross);
    const float* cellAverage = run.cellAverage(cy, cx);
    const int qx = cx * offer.quickWidth, qy = run.heldCellRow(cy) * offer.quickHeight;
    for (int m = 0; m < kAdjustmentModeCount; ++m) {
      std::int32_t& score = scores[j * kAdjustmentModeCount + m];
      std::uint8_t& flipped = mirrored[j * kAdjustmentModeCount + m];
      score = NO_SCORE;
      flipped = 0;
      if (!settings.modeEnabled[m]) continue;
      const auto mode = static_cast<AdjustmentMode>(m);
      AdjustmentParams params;
      if (!prepareAdjustment(mode, offer.tileAverage, cellAverage, settings, &params)) continue;
      if (quickDirty) std::memcpy(workingQuick, offer.pristineQuick, quickBytes);
      quickDirty = true;
      applyAdjustment(mode, params, workingQuick, offer.quickPixels);
      score = settings.comparator(workingQuick, run.heldQuickTarget(), qx, qy, offer.quickWidth,
                                  offer.quickHeight);
      if (settings.mirror) {
        mirrorRows(workingQuick, offer.quickWidth, offer.quickHeight);
        const std::int32_t again = settings.comparator(workingQuick, run.heldQuickTarget(), qx, qy,
                                                       offer.quickWidth, offer.quickHeight);
        // An equal score keeps the unmirrored candidate.
        if (again < score) {
          score = again;
          flipped = 1;
        }
      }
    }
  }
}

// scoreCells for the two comparators: each cell's target pixels come from the pass's cell
// table, classified and reversed once per pass, and every candidate is scored plain and
// mirrored at once. The scores and the mirrored marks are those scoreCells gives.
void scoreCellsFromTable(const Offer& offer, ComparatorKind kind, std::size_t first,
                         std::size_t end, std::uint8_t* workingQuick, std::int32_t* scores,
                         std::uint8_t* mirrored) {
  const CompositionRun& run = *offer.run;
  const CompositionSettings& settings = run.settings;
  const CellScorer scorer = cellScorer();
  const std::size_t quickBytes = offer.quickPixels * 4;
  for (std::size_t j = first; j < end; ++j) {
    const std::int32_t cy = offer.firstRow + static_cast<std::int32_t>(j / run.cellsAcross);
    const std::int32_t cx = static_cast<std::int32_t>(j % run.cellsAcross);
    const float* cellAverage = run.cellAverage(cy, cx);
    const CellTarget plain = cellTarget(run.cellTable.get(), j, offer.quickWidth, offer.quickHeight, false);
    const CellTarget reversed = cellTarget(run.cellTable.get(), j, offer.quickWidth, offer.quickHeight, true);
    for (int m = 0; m < kAdjustmentModeCount; ++m) {
      std::int32_t& score = scores[j * kAdjustmentModeCount + m];
      std::uint8_t& flipped = mirrored[j * kAdjustmentModeCount + m];
      score = NO_SCORE;
      flipped = 0;
      if (!settings.modeEnabled[m]) continue;
      const auto mode = static_cast<AdjustmentMode>(m);
      AdjustmentParams params;
      if (!prepareAdjustment(mode, offer.tileAverage, cellAverage, settings, &params)) continue;
      std::memcpy(workingQuick, offer.pristineQuick, quickBytes);
      if (mode == AdjustmentMode::HueShift) {
        shiftKnownPixelHues(workingQuick, offer.quickHueInfo, offer.quickPixels, params.cellInfo,
                            params.hueChange);
      } else {
        applyAdjustment(mode, params, workingQuick, offer.quickPixels);
      }
      std::int32_t again = 0;
      scorer(kind, workingQuick, plain, settings.mirror ? &reversed : nullptr, &score, &again);
      // An equal score keeps the unmirrored candidate.
      if (settings.mirror && again < score) {
        score = again;
        flipped = 1;
      }
    }
  }
}

// The pass's cell table, made on the run's first need and filled on the pass's first step.
// False when there is no memory for it.
bool preparePassTable(CompositionRun& run, const Offer& offer, std::size_t passCells) {
  if (run.cellTable == nullptr) {
    const std::int32_t rows = run.rowsPerPass < run.cellsDown ? run.rowsPerPass : run.cellsDown;
    std::size_t words;
    if (!cellTableWords(static_cast<std::size_t>(rows) * static_cast<std::size_t>(run.cellsAcross),
                        offer.quickWidth, offer.quickHeight, &words))
      return false;
    run.cellTable = alignedArray<std::uint32_t>(words);
    if (run.cellTable == nullptr) return false;
    run.cellTablePass = -1;
  }
  if (run.cellTablePass != run.passIndex) {
    const auto rows = static_cast<std::int32_t>(passCells / static_cast<std::size_t>(run.cellsAcross));
    fillCellTable(run.heldQuickTarget(), run.heldCellRow(offer.firstRow), rows, run.cellsAcross,
                  offer.quickWidth, offer.quickHeight, run.cellTable.get());
    run.cellTablePass = run.passIndex;
  }
  return true;
}

}  // namespace

void PassScorer::operator()(std::size_t first, std::size_t end) const {
  alignas(32) std::uint8_t workingQuick[kMaxQuickPixels * 4];
  if (tabled) scoreCellsFromTable(*offer, kind, first, end, workingQuick, scores, mirrored);
  else scoreCells(*offer, first, end, workingQuick, scores, mirrored);
}

PassScorer passScorer(CompositionRun& run, const Offer& offer, std::size_t passCells,
                      std::int32_t* scores, std::uint8_t* mirrored) {
  const TileComparator comparator = run.settings.comparator;
  // Tiles are at most Large (startComposition refuses other sizes): 16 x 12 quick pixels.
  assert(offer.quickPixels <= kMaxQuickPixels && "quick-info larger than a Large tile's");
  const bool tabled = !scalarPathForced() &&
                      (comparator == compareFast || comparator == compareAccurate) &&
                      preparePassTable(run, offer, passCells);
  return PassScorer{&offer, tabled,
                    comparator == compareFast ? ComparatorKind::Fast : ComparatorKind::Accurate,
                    scores, mirrored};
}

