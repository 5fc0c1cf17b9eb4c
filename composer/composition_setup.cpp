// The start sequence of a generation run: everything done once per run, inside the click
// of the start button. The run then advances one MiniPic per idle step.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/aligned_buffer.h"
#include "common/checked_size.h"
#include "common/feedback.h"
#include "common/panel_texts.h"
#include "composer/composition_run.h"
#include "composer/run_status.h"
#include "database/open_database.h"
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
  float* entry = run.cellAverages;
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

StartResult giveUp(PixelImage* target, const char* status, StartResult result) {
  showRunStatus("%s", status);
  freePicture(target);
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

StartResult startComposition(const CompositionSettings& settings) {
  CompositionRun& run = compositionRun();
  const PanelTexts& texts = panelTexts();
  MiniPicDatabase* database = openDatabase();
  if (run.currentMiniPic != nullptr) return StartResult::Ignored;
  if (texts.targetName[0] == '\0' || database == nullptr) return StartResult::Ignored;
  if (settings.sizeIndex < 0 || settings.sizeIndex > 2 || settings.comparator == nullptr)
    return StartResult::Ignored;

  showRunStatus("Loading: %s", texts.targetName);
  PixelImage* target = loadPicture(texts.targetPath);
  if (target == nullptr) return StartResult::TargetUnreadable;

  releaseRunTables(run);
  run.outputPicture = nullptr;  // the preview owns whatever an earlier start showed
  run.attemptCount = 0;
  run.placements = 0;
  run.ending = RunEnding{};
  run.settings = settings;

  const std::int32_t longSide = 16 << settings.sizeIndex, shortSide = 12 << settings.sizeIndex;
  const bool landscape = settings.orientation != 0;
  run.tileWidth = landscape ? longSide : shortSide;
  run.tileHeight = landscape ? shortSide : longSide;
  run.tileLevel = 2 - settings.sizeIndex;
  run.quickLevel = 4 - settings.sizeIndex;
  run.passIndex = 0;
  const bool gridFits = cellsAlong(target->width, settings.pictureScale, run.tileWidth, &run.cellsAcross) &&
                        cellsAlong(target->height, settings.pictureScale, run.tileHeight, &run.cellsDown);
  run.rowsPerPass = 0;
  run.passCount = 0;
  if (gridFits && run.cellsAcross > 0 && run.cellsDown > 0) {
    const PassPlan plan = planPasses(settings.sizeIndex, run.cellsAcross, run.cellsDown);
    run.rowsPerPass = plan.rowsPerPass;
    run.passCount = plan.passCount;
  }

  showRunStatus("Rescaling and storing quick-info...");
  if (!gridFits) return giveUp(target, "Too Big!", StartResult::TooBig);
  // An empty grid has nothing to compose and no pass could ever end.
  if (run.cellsAcross == 0 || run.cellsDown == 0)
    return giveUp(target, "Too Small!", StartResult::TooSmall);

  const std::int64_t outputWidth = std::int64_t{run.tileWidth} * run.cellsAcross;
  const std::int64_t outputHeight = std::int64_t{run.tileHeight} * run.cellsDown;
  std::size_t pixelBytes, cells, averageBytes, scoreBytes;
  if (!pictureBytes(outputWidth, outputHeight, &pixelBytes) ||
      !checkedMultiply(static_cast<std::size_t>(run.cellsAcross), static_cast<std::size_t>(run.cellsDown), &cells) ||
      !checkedMultiply(cells, 3 * sizeof(float), &averageBytes) ||
      !checkedMultiply(cells, sizeof(std::int32_t), &scoreBytes))
    return giveUp(target, "Too Big!", StartResult::TooBig);

  // Everything is made before the preview is given the mosaic, so that a failure leaves the
  // target on show as it was.
  PixelImage* quick = resamplePicture(target, static_cast<std::int32_t>(outputWidth / 4),
                                      static_cast<std::int32_t>(outputHeight / 4), AreaBilinear,
                                      AspectFill);
  PixelImage* output = quick ? resamplePicture(target, static_cast<std::int32_t>(outputWidth),
                                               static_cast<std::int32_t>(outputHeight),
                                               AreaBilinear, AspectFill)
                             : nullptr;
  auto* averages = static_cast<float*>(output ? alignedAllocate(averageBytes) : nullptr);
  auto* scores = static_cast<std::int32_t*>(averages ? alignedAllocate(scoreBytes) : nullptr);
  if (scores == nullptr) {
    freePicture(quick);
    freePicture(output);
    alignedRelease(averages);
    return giveUp(target, "Too Big!", StartResult::TooBig);
  }
  run.quickTarget = quick;
  run.outputPicture = output;
  run.cellAverages = averages;
  run.bestScores = scores;
  feedbackSetCurrentPicture(output);  // releases the target shown before

  const std::int32_t startScore = run.tileWidth * run.tileHeight * 65536;
  for (std::size_t i = 0; i < cells; ++i) scores[i] = startScore;
  fillCellAverages(run);

  showRunStatus("Drawing...");
  feedbackClearPreview();
  feedbackShowCurrentPictureFromTop();
  freePicture(target);

  run.currentMiniPic = database->head;
  if (run.currentMiniPic == nullptr) {
    // Nothing to place: the scaled target stays on show and no run begins.
    releaseRunTables(run);
    run.outputPicture = nullptr;
    return StartResult::EmptyDatabase;
  }
  return StartResult::Started;
}
