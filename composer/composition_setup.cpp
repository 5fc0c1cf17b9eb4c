// The start sequence of a generation run: everything done once per run, inside the click
// of the start button. The run then advances one MiniPic per idle step.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/aligned_buffer.h"
#include "common/checked_size.h"
#include "common/engine_events.h"
#include "common/text_copy.h"
#include "composer/composition_run.h"
#include "composer/placement_setup.h"
#include "resample/resample.h"

namespace {

// Cells of the grid along one side: (size x scale) / tile, truncated as the last step.
// False when the count is not a number or too large to make a picture of.
bool cellsAlong(std::int32_t size, float scale, std::int32_t tile, std::int32_t* cells) {
  const double exact = static_cast<double>(size) * scale / tile;
  if (!(exact < static_cast<double>(kMaxPictureDimension / tile + 1))) return false;  // NaN too
  *cells = exact <= 0 ? 0 : static_cast<std::int32_t>(exact);
  return true;
}

void fillCellAverages(CompositionRun& run) {
  const int qw = run.tileWidth / 4, qh = run.tileHeight / 4;
  const PixelImage& quick = *run.quickTarget;
  // 1 over the quick-info pixels of a cell, as a float: the means are sum x q.
  const float q = static_cast<float>(1.0 / (run.tileWidth * run.tileHeight / 16));
  float* entry = run.cellAverages.get();
  for (std::int32_t cy = 0; cy < run.cellsDown; ++cy)
    for (std::int32_t cx = 0; cx < run.cellsAcross; ++cx, entry += 3) {
      std::int32_t red = 0, green = 0, blue = 0;
      for (int row = 0; row < qh; ++row) {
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

StartResult giveUp(const char* status, StartResult result) {
  emitStatusf("%s", status);
  return result;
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
  if (in.targetName == nullptr || in.targetName[0] == '\0' || in.targetPath == nullptr ||
      in.resultName == nullptr || in.database == nullptr || in.generator == nullptr)
    return StartResult::Ignored;
  const CompositionSettings& settings = in.settings;
  if (settings.sizeIndex < 0 || settings.sizeIndex > 2 || settings.comparator == nullptr ||
      !placementOptionsValid(in.placement))
    return StartResult::Ignored;

  emitStatusf("Loading: %s", in.targetName);
  const OwnedPicture target(loadPicture(in.targetPath));
  if (target == nullptr) return StartResult::TargetUnreadable;

  // The mosaic of an earlier run stays on show until a new one replaces it.
  releaseTables();
  database = in.database;
  generator = in.generator;
  pool = in.pool;
  copyText(targetPath, sizeof targetPath, in.targetPath);
  copyText(targetName, sizeof targetName, in.targetName);
  copyText(resultFile, sizeof resultFile, in.resultName);
  attemptCount = 0;
  placements = 0;
  runEnding = RunEnding{};
  this->settings = settings;
  placement = in.placement;

  const std::int32_t longSide = 16 << settings.sizeIndex, shortSide = 12 << settings.sizeIndex;
  const bool landscape = settings.orientation != 0;
  tileWidth = landscape ? longSide : shortSide;
  tileHeight = landscape ? shortSide : longSide;
  tileLevel = 2 - settings.sizeIndex;
  quickLevel = 4 - settings.sizeIndex;
  passIndex = 0;
  miniPicInPass = 0;
  const bool gridFits = cellsAlong(target->width, settings.pictureScale, tileWidth, &cellsAcross) &&
                        cellsAlong(target->height, settings.pictureScale, tileHeight, &cellsDown);
  rowsPerPass = 0;
  passCount = 0;
  if (gridFits && cellsAcross > 0 && cellsDown > 0) {
    const PassPlan plan = planPasses(settings.sizeIndex, cellsAcross, cellsDown);
    rowsPerPass = plan.rowsPerPass;
    passCount = plan.passCount;
  }

  emitStatus("Rescaling and storing quick-info...");
  if (!gridFits) return giveUp("Too Big!", StartResult::TooBig);
  // An empty grid has nothing to compose and no pass could ever end.
  if (cellsAcross == 0 || cellsDown == 0) return giveUp("Too Small!", StartResult::TooSmall);

  const std::int64_t outputWidth = std::int64_t{tileWidth} * cellsAcross;
  const std::int64_t outputHeight = std::int64_t{tileHeight} * cellsDown;
  std::size_t pixelBytes, cells, averageCount;
  if (!pictureBytes(outputWidth, outputHeight, &pixelBytes) ||
      !checkedMultiply(static_cast<std::size_t>(cellsAcross), static_cast<std::size_t>(cellsDown), &cells) ||
      !checkedMultiply(cells, 3, &averageCount))
    return giveUp("Too Big!", StartResult::TooBig);

  // Everything is made before the mosaic is shown, so that a failure leaves what was on show.
  OwnedPicture quick(resamplePicture(target.get(), static_cast<std::int32_t>(outputWidth / 4),
                                     static_cast<std::int32_t>(outputHeight / 4), ResampleFilter::AreaBilinear,
                                     ResampleAspect::Fill, pool));
  OwnedPicture output(quick ? resamplePicture(target.get(), static_cast<std::int32_t>(outputWidth),
                                              static_cast<std::int32_t>(outputHeight), ResampleFilter::AreaBilinear,
                                              ResampleAspect::Fill, pool)
                            : nullptr);
  AlignedArray<float> averages = output ? alignedArray<float>(averageCount) : nullptr;
  AlignedArray<std::int32_t> scores = averages ? alignedArray<std::int32_t>(cells) : nullptr;
  if (scores == nullptr) return giveUp("Too Big!", StartResult::TooBig);
  quickTarget = std::move(quick);
  cellAverages = std::move(averages);
  bestScores = std::move(scores);

  const std::int32_t startScore = tileWidth * tileHeight * 65536;
  for (std::size_t i = 0; i < cells; ++i) bestScores[i] = startScore;
  fillCellAverages(*this);
  if (!startPlacement(*this)) {
    releaseTables();
    return giveUp("Too Big!", StartResult::TooBig);
  }

  emitStatus("Drawing...");
  // The earlier mosaic goes once the new one has taken its place on show.
  OwnedPicture earlier = std::move(outputPicture);
  outputPicture = std::move(output);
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
