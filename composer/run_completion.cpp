// The end of a run: the result saved (or, when nothing could be tried and the user agrees,
// the scaled target), the tables released. A run in memory saves its mosaic, which stays
// with the run; a streamed run has written every row as its passes ended, and completes and
// renames its file into place.
#include "composer/run_completion.h"

#include <string>

#include "common/engine_events.h"
#include "common/text_copy.h"
#include "composer/pass_bands.h"
#include "resample/resample.h"

namespace {

// A streamed run's scaled target, written pass by pass from the loaded target under the
// (changed) result name; the mosaic's own file, all scaled target too, is of another name.
SaveResult saveScaledTargetInBands(CompositionRun& run) {
  run.resultSave.reset();
  const std::int32_t width = run.tileWidth * run.cellsAcross, height = run.tileHeight * run.cellsDown;
  SaveOptions options;
  options.quality = run.settings.resultQuality;
  options.pool = run.pool;
  SaveResult result;
  std::unique_ptr<PictureSave> save = PictureSave::begin(run.resultFile, width, height, options, &result);
  if (save == nullptr) return result;
  for (std::int32_t pass = 0; pass < run.passCount; ++pass) {
    const PassRows rows = passRows(run, pass);
    const OwnedPicture band(resampleRows(run.streamTarget.get(), width, height, rows.first * run.tileHeight,
                                         (rows.end - rows.first) * run.tileHeight, ResampleFilter::AreaBilinear,
                                         ResampleAspect::Fill, run.pool));
    if (band == nullptr || !save->writeRows(band->pixels, band->height)) return SaveResult::Failed;
  }
  return save->commit();
}

void saveResult(CompositionRun& run, const char* doneText, bool scaledTarget) {
  run.runEnding.saveAttempted = true;
  SaveOptions options;
  options.quality = run.settings.resultQuality;
  options.pool = run.pool;
  if (!run.streamed) run.runEnding.save = savePicture(run.outputPicture.get(), run.resultFile, options);
  else if (scaledTarget) run.runEnding.save = saveScaledTargetInBands(run);
  else run.runEnding.save = run.resultSave->commit();
  if (run.runEnding.save == SaveResult::Written) emitStatusf("%s", doneText);
  else emitStatusf("Could not save result: %s", run.resultFile);
}

}  // namespace

void completeRun(CompositionRun& run) {
  run.runEnding.finished = true;
  run.currentMiniPic = nullptr;
  // Only the mosaic is needed from here on.
  run.releaseTables();
  if (run.attemptCount != 0) {
    emitStatusf("Saving result: %s", run.resultFile);
    saveResult(run, "Finished! New version saved...", false);
    run.releaseStream();
    return;
  }
  run.runEnding.nothingTried = true;
  emitStatus("Finished! No aspect-ratio correct pictures found!");
  if (emitAskYesNo("No aspect-ratio correct pictures found!", "Save out scaled version of original?")) {
    // Kept to the result name's 511 characters.
    const std::string name = std::string("QLTR_") + run.targetName;
    copyText(run.resultFile, sizeof run.resultFile, name.c_str());
    saveResult(run, "Finished! Scaled version saved...", true);
  }
  run.releaseStream();
}
