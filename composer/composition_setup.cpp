// The start sequence of a generation run: everything done once per run, inside the click
// of the start button. The run then advances one MiniPic per idle step. A run in memory
// makes its pictures and tables whole; a streamed run begins its result file and makes the
// first pass's rows (composer/pass_bands.h).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/aligned_buffer.h"
#include "common/checked_size.h"
#include "common/engine_events.h"
#include "common/text_copy.h"
#include "composer/composition_run.h"
#include "composer/pass_bands.h"
#include "composer/placement_setup.h"
#include "composer/run_plan.h"

namespace {

StartResult giveUp(const char* status, StartResult result) {
  emitStatusf("%s", status);
  return result;
}

// The rest of a streamed run's start: its result file begun (the type must hold a picture of
// this size), the target kept for the passes to come, the first pass's rows made.
StartResult startStreamed(CompositionRun& run, OwnedPicture& target) {
  const std::int32_t width = run.tileWidth * run.cellsAcross, height = run.tileHeight * run.cellsDown;
  SaveOptions options;
  options.quality = run.settings.resultQuality;
  options.pool = run.pool;
  SaveResult begun;
  run.resultSave = PictureSave::begin(run.resultFile, width, height, options, &begun);
  if (run.resultSave == nullptr) {
    emitStatusf("Could not save result: %s", run.resultFile);
    return StartResult::ResultUnwritable;
  }
  run.streamTarget = std::move(target);
  // A streamed run shows nothing, so the earlier run's mosaic is not kept on show.
  run.outputPicture.reset();
  if (!holdPassRows(run)) {
    run.releaseTables();
    run.releaseStream();
    return giveUp("Too Big!", StartResult::TooBig);
  }
  emitStatus("Drawing...");
  run.currentMiniPic = run.database->head;
  if (run.currentMiniPic == nullptr) {
    // Nothing to place, and no result: the unfinished file goes.
    run.releaseTables();
    run.releaseStream();
    return StartResult::EmptyDatabase;
  }
  return StartResult::Started;
}

}  // namespace

PassPlan planPasses(int sizeIndex, std::int32_t cellsAcross, std::int32_t cellsDown) {
  PassPlan plan;
  plan.rowsPerPass = (32768 >> (2 * sizeIndex)) / cellsAcross;
  if (plan.rowsPerPass == 0) plan.rowsPerPass = 1;
  plan.passCount = (cellsDown + plan.rowsPerPass - 1) / plan.rowsPerPass;
  return plan;
}

StartResult CompositionRun::start(const RunInputs& in) {
  if (active()) return StartResult::Ignored;
  if (in.targetName == nullptr || in.targetName[0] == '\0' || in.targetPath == nullptr || in.resultName == nullptr ||
      in.database == nullptr || in.generator == nullptr)
    return StartResult::Ignored;
  const CompositionSettings& asked = in.settings;
  if (asked.sizeIndex < 0 || asked.sizeIndex > 2 || asked.comparator == nullptr ||
      !placementOptionsValid(in.placement, in.streamed))
    return StartResult::Ignored;

  emitStatusf("Loading: %s", in.targetName);
  OwnedPicture target(loadPicture(in.targetPath));
  if (target == nullptr) return StartResult::TargetUnreadable;

  // The mosaic of an earlier run stays on show until a new one replaces it.
  releaseTables();
  releaseStream();
  streamed = in.streamed;
  heldFirstCellRow = 0;
  database = in.database;
  generator = in.generator;
  pool = in.pool;
  copyText(targetPath, sizeof targetPath, in.targetPath);
  copyText(targetName, sizeof targetName, in.targetName);
  copyText(resultFile, sizeof resultFile, in.resultName);
  attemptCount = 0;
  placements = 0;
  runEnding = RunEnding{};
  measures = RunMeasures{};
  tuning = in.tuning;
  settings = asked;
  placement = in.placement;

  const RunGrid grid = runGrid(target->width, target->height, settings);
  tileWidth = grid.tileWidth;
  tileHeight = grid.tileHeight;
  tileLevel = 2 - settings.sizeIndex;
  quickLevel = 4 - settings.sizeIndex;
  passIndex = 0;
  miniPicInPass = 0;
  const bool gridFits = grid.fits;
  cellsAcross = grid.cellsAcross;
  cellsDown = grid.cellsDown;
  rowsPerPass = grid.rowsPerPass;
  passCount = grid.passCount;

  emitStatus("Rescaling and storing quick-info...");
  if (!gridFits) return giveUp("Too Big!", StartResult::TooBig);
  // An empty grid has nothing to compose and no pass could ever end.
  if (cellsAcross == 0 || cellsDown == 0) return giveUp("Too Small!", StartResult::TooSmall);

  const std::int64_t outputWidth = std::int64_t{tileWidth} * cellsAcross;
  const std::int64_t outputHeight = std::int64_t{tileHeight} * cellsDown;
  std::size_t pixelBytes;
  // A streamed run never holds the mosaic whole: only the caps of a side apply to it.
  if (!pictureBytes(outputWidth, outputHeight, &pixelBytes, streamed ? SIZE_MAX : kMaxPictureBytes))
    return giveUp("Too Big!", StartResult::TooBig);
  // The record and the limits cover the whole grid, streamed or not.
  if (!startPlacement(*this)) return giveUp("Too Big!", StartResult::TooBig);
  if (streamed) return startStreamed(*this, target);

  // Everything is made before the mosaic is shown, so that a failure leaves what was on show.
  HeldRows rows;
  if (!makeHeldRows(*this, *target, 0, cellsDown, &rows)) {
    releaseTables();
    return giveUp("Too Big!", StartResult::TooBig);
  }
  quickTarget = std::move(rows.quickTarget);
  cellAverages = std::move(rows.cellAverages);
  bestScores = std::move(rows.bestScores);

  emitStatus("Drawing...");
  // The earlier mosaic goes once the new one has taken its place on show.
  OwnedPicture earlier = std::move(outputPicture);
  outputPicture = std::move(rows.mosaic);
  PictureChange shown;
  shown.picture = outputPicture.get();
  shown.newPicture = true;
  shown.rowCount = outputPicture->height;
  emitPictureChanged(shown);
  earlier.reset();

  currentMiniPic = database->head;
  if (currentMiniPic == nullptr) {
    // Nothing to place: the scaled target stays on show and no run begins.
    releaseTables();
    return StartResult::EmptyDatabase;
  }
  return StartResult::Started;
}
