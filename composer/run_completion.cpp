#include "composer/run_completion.h"

#include <string>

#include "common/engine_events.h"
#include "common/text_copy.h"

namespace {

void saveResult(CompositionRun& run, const char* doneText) {
  run.runEnding.saveAttempted = true;
  SaveOptions options;
  options.quality = run.settings.resultQuality;
  run.runEnding.save = savePicture(run.outputPicture.get(), run.resultFile, options);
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
    saveResult(run, "Finished! New version saved...");
    return;
  }
  run.runEnding.nothingTried = true;
  emitStatus("Finished! No aspect-ratio correct pictures found!");
  if (emitAskYesNo("No aspect-ratio correct pictures found!", "Save out scaled version of original?")) {
    // Kept to the result name's 511 characters.
    const std::string name = std::string("QLTR_") + run.targetName;
    copyText(run.resultFile, sizeof run.resultFile, name.c_str());
    saveResult(run, "Finished! Scaled version saved...");
  }
}
