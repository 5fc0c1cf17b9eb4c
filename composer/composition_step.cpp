// One step of a generation run: one MiniPic offered to every cell of the pass.
//
// The step scores first and decides after. A candidate's score depends only on the MiniPic,
// the cell and the mode: every scoring starts from the pristine quick-info, and the target's
// quick-info and the averages never change during a run. Only the acceptance depends on
// what came before (the cell's best score, which an earlier mode of the same cell may have
// just set, and the generator's sequence). So scoring may be split across cells freely
// (pass_scoring.h), while acceptance and painting run in cell order and mode order, as one
// loop would (cell_placing.h); on several threads the two overlap (threaded_placing.h).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/checked_size.h"
#include "common/engine_events.h"
#include "common/worker_pool.h"
#include "composer/best_placement.h"
#include "composer/cell_placing.h"
#include "composer/composition_run.h"
#include "composer/pass_scoring.h"
#include "composer/run_completion.h"
#include "composer/threaded_placing.h"

namespace {

std::size_t roundUp32(std::size_t n) { return (n + 31) & ~std::size_t{31}; }

}  // namespace

bool makeStepBuffers(std::size_t tileBytes, std::size_t quickBytes, std::size_t passCells,
                     StepBuffers* buffers) {
  std::size_t candidates, scoreBytes, total = 0;
  if (!checkedMultiply(passCells, kAdjustmentModeCount, &candidates) ||
      !checkedMultiply(candidates, sizeof(std::int32_t), &scoreBytes))
    return false;
  const std::size_t parts[] = {roundUp32(tileBytes), roundUp32(tileBytes), roundUp32(quickBytes),
                               roundUp32(scoreBytes), candidates};
  for (std::size_t part : parts)
    if (!checkedAdd(total, part, &total)) return false;
  buffers->block = alignedArray<std::uint8_t>(total);
  std::uint8_t* base = buffers->block.get();
  if (base == nullptr) return false;
  buffers->pristineTile = base;
  buffers->workingTile = buffers->pristineTile + parts[0];
  buffers->pristineQuick = buffers->workingTile + parts[1];
  buffers->scores = reinterpret_cast<std::int32_t*>(buffers->pristineQuick + parts[2]);
  buffers->mirrored = buffers->pristineQuick + parts[2] + parts[3];
  return true;
}


namespace {

// Offers a MiniPic of the run's orientation to every cell of the pass; adds what it
// painted to placed.
void offerMiniPic(CompositionRun& run, const MiniPic& miniPic, PlacedCells& placed) {
  const CompositionSettings& settings = run.settings;
  const std::size_t passCells = passCellCount(run, run.passIndex);
  const std::size_t tileBytes = static_cast<std::size_t>(run.tileWidth) * run.tileHeight * 4;
  const std::size_t quickBytes = static_cast<std::size_t>(run.tileWidth / 4) * (run.tileHeight / 4) * 4;

  StepBuffers buffers;
  if (!makeStepBuffers(tileBytes, quickBytes, passCells, &buffers)) {
    emitStatusf("Not enough memory to try %s", miniPic.name);
    return;
  }
  Offer offer;
  HueInfo quickHueInfo[kMaxQuickPixels];
  prepareOffer(run, miniPic, static_cast<std::int32_t>(run.miniPicInPass), run.passIndex, buffers,
               quickHueInfo, &offer);

  int enabledModes = 0;
  for (bool enabled : settings.modeEnabled) enabledModes += enabled ? 1 : 0;
  run.attemptCount += static_cast<std::int64_t>(passCells) * enabledModes;

  const PassScorer score = passScorer(run, offer, passCells, buffers.scores, buffers.mirrored);
  if (run.pool != nullptr && run.pool->threads() > 1 && passCells > 1) {
    scoreAndPlacePass(run, offer, passCells, buffers, score, *run.pool, placed);
  } else {
    score(0, passCells);
    placeCells(run, offer, 0, passCells, buffers, placed);
  }
}


}  // namespace

StepResult CompositionRun::step() {
  StepResult result;
  const MiniPic* miniPic = currentMiniPic;
  if (miniPic == nullptr) return result;
  if (best != nullptr) return stepBestPlacement(*this);
  result.miniPic = miniPic;

  if (passCount != 1)
    emitStatusf("Processing: %s - Pass %i / %i", miniPic->name, passIndex + 1, passCount);
  else
    emitStatusf("Processing: %s", miniPic->name);

  if ((miniPic->landscape != 0) == (settings.orientation != 0)) {
    result.offered = true;
    PlacedCells placed;
    offerMiniPic(*this, *miniPic, placed);
    result.placements = placed.placements;
    if (placed.firstCellRow >= 0) {
      result.firstRow = placed.firstCellRow * tileHeight;
      result.rowCount = (placed.lastCellRow - placed.firstCellRow + 1) * tileHeight;
      PictureChange change;
      change.picture = outputPicture.get();
      change.firstRow = result.firstRow;
      change.rowCount = result.rowCount;
      emitPictureChanged(change);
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
    ++passIndex;
    miniPicInPass = 0;
    if (passIndex == passCount) {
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
