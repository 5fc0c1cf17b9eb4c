// One step of a generation run: one MiniPic offered to every cell of the pass.
//
// The step scores first and decides after. A candidate's score depends only on the MiniPic,
// the cell and the mode: every scoring starts from the pristine quick-info, and the target's
// quick-info and the averages never change during a run. Only the acceptance depends on
// what came before (the cell's best score, which an earlier mode of the same cell may have
// just set, and the generator's sequence). So scoring may be split across cells and offers
// freely and done ahead of the steps (pass_scoring.h, threaded_placing.h), while acceptance
// and painting run in cell order and mode order, as one loop would (cell_placing.h).
#include <cstddef>
#include <cstdint>

#include "common/checked_size.h"
#include "common/engine_events.h"
#include "composer/best_placement.h"
#include "composer/composition_run.h"
#include "composer/pass_bands.h"
#include "composer/run_completion.h"
#include "composer/threaded_placing.h"

namespace {

std::size_t roundUp64(std::size_t n) { return (n + 63) & ~std::size_t{63}; }

}  // namespace

namespace {

// The parts of one step's block, in their order; false when the sizes overflow.
constexpr std::size_t kStepParts = 7;
bool stepParts(std::size_t tileBytes, std::size_t quickBytes, std::size_t passCells, std::size_t (&parts)[kStepParts],
               std::size_t* total) {
  std::size_t candidates, scoreBytes, lowestBytes;
  if (!checkedMultiply(passCells, kAdjustmentModeCount, &candidates) ||
      !checkedMultiply(candidates, sizeof(std::int32_t), &scoreBytes) ||
      !checkedMultiply(passCells, sizeof(std::int32_t), &lowestBytes))
    return false;
  const std::size_t hueBytes = tileBytes / 4 * sizeof(HueInfo);
  const std::size_t each[kStepParts] = {roundUp64(tileBytes),
                                        roundUp64(tileBytes),
                                        roundUp64(quickBytes),
                                        roundUp64(scoreBytes),
                                        roundUp64(lowestBytes),
                                        roundUp64(passCells),
                                        hueBytes};
  *total = 0;
  for (std::size_t i = 0; i < kStepParts; ++i) {
    parts[i] = each[i];
    if (!checkedAdd(*total, parts[i], total)) return false;
  }
  return true;
}

}  // namespace

std::size_t stepBufferBytes(std::size_t tileBytes, std::size_t quickBytes, std::size_t passCells) {
  std::size_t parts[kStepParts], total = 0;
  return stepParts(tileBytes, quickBytes, passCells, parts, &total) ? total : 0;
}

bool makeStepBuffers(std::size_t tileBytes, std::size_t quickBytes, std::size_t passCells, StepBuffers* buffers) {
  std::size_t parts[kStepParts], total = 0;
  if (!stepParts(tileBytes, quickBytes, passCells, parts, &total)) return false;
  buffers->block = alignedArray<std::uint8_t>(total);
  std::uint8_t* base = buffers->block.get();
  if (base == nullptr) return false;
  buffers->pristineTile = base;
  buffers->workingTile = buffers->pristineTile + parts[0];
  buffers->pristineQuick = buffers->workingTile + parts[1];
  buffers->scores = reinterpret_cast<std::int32_t*>(buffers->pristineQuick + parts[2]);
  buffers->lowest = reinterpret_cast<std::int32_t*>(buffers->pristineQuick + parts[2] + parts[3]);
  buffers->mirrored = buffers->pristineQuick + parts[2] + parts[3] + parts[4];
  buffers->tileHues = reinterpret_cast<HueInfo*>(buffers->mirrored + parts[5]);
  return true;
}

void adjustTile(AdjustmentMode mode, const AdjustmentParams& params, const StepBuffers& buffers, std::uint8_t* tile,
                std::size_t tilePixels) {
  if (mode == AdjustmentMode::HueShift)
    shiftKnownPixelHues(tile, buffers.tileHues, tilePixels, params.cellInfo, params.hueChange);
  else applyAdjustment(mode, params, tile, tilePixels);
}

namespace {

// Offers a MiniPic of the run's orientation to every cell of the pass; adds what it
// painted to placed.
void offerMiniPic(CompositionRun& run, const MiniPic& miniPic, PlacedCells& placed) {
  ScoreAhead* ahead = run.scoreAhead.get();
  if (ahead == nullptr || !offersNext(*ahead, miniPic)) {
    run.scoreAhead.reset();  // its threads go back to the pool first
    run.scoreAhead.reset(beginScoreAhead(run, miniPic));
    ahead = run.scoreAhead.get();
    if (ahead == nullptr) {
      emitStatusf("Not enough memory to try %s", miniPic.name);
      return;
    }
  }
  const std::int32_t firstRow = run.passIndex * run.rowsPerPass;
  const std::int32_t endRow = firstRow + run.rowsPerPass < run.cellsDown ? firstRow + run.rowsPerPass : run.cellsDown;
  const std::size_t passCells = static_cast<std::size_t>(endRow - firstRow) * static_cast<std::size_t>(run.cellsAcross);
  int enabledModes = 0;
  for (bool enabled : run.settings.modeEnabled) enabledModes += enabled ? 1 : 0;
  run.attemptCount += static_cast<std::int64_t>(passCells) * enabledModes;
  placeOffer(*ahead, placed);
}

}  // namespace

StepResult CompositionRun::step() {
  StepResult result;
  const MiniPic* miniPic = currentMiniPic;
  if (miniPic == nullptr) return result;
  if (best != nullptr) return stepBestPlacement(*this);
  result.miniPic = miniPic;

  if (passCount != 1) emitStatusf("Processing: %s - Pass %i / %i", miniPic->name, passIndex + 1, passCount);
  else emitStatusf("Processing: %s", miniPic->name);

  if ((miniPic->landscape != 0) == (settings.orientation != 0)) {
    result.offered = true;
    PlacedCells placed;
    offerMiniPic(*this, *miniPic, placed);
    result.placements = placed.placements;
    if (placed.firstCellRow >= 0) {
      result.firstRow = placed.firstCellRow * tileHeight;
      result.rowCount = (placed.lastCellRow - placed.firstCellRow + 1) * tileHeight;
      // Shown, the mosaic is whole at the step's end (mosaic() waits for the paintings);
      // else they may go on behind the next step.
      if (picturesWatched()) {
        PictureChange change;
        change.picture = mosaic();
        change.firstRow = result.firstRow;
        change.rowCount = result.rowCount;
        if (change.picture != nullptr) emitPictureChanged(change);
      }
    }
  }

  RunProgress progress;
  progress.pass = passIndex + 1;
  progress.passCount = passCount;
  progress.miniPic = miniPicInPass + 1;
  progress.miniPicsPerPass = database->count;

  currentMiniPic = miniPic->next;
  ++miniPicInPass;
  if (currentMiniPic == nullptr) {
    // The pass is over: its scoring threads stop before the next pass or the end.
    scoreAhead.reset();
    ++passIndex;
    miniPicInPass = 0;
    if (!turnPass(*this)) {
      result.ended = true;  // a streamed run stopped: its status says why
    } else if (passIndex == passCount) {
      completeRun(*this);
      result.ended = true;
    } else {
      currentMiniPic = database->head;
    }
  }
  progress.placements = placements;
  progress.ended = result.ended;
  emitProgress(progress);
  return result;
}
