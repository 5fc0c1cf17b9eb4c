#include "composer/composition_run.h"

#include "common/aligned_buffer.h"

CompositionRun& compositionRun() {
  static CompositionRun run;
  return run;
}

bool compositionActive() { return compositionRun().currentMiniPic != nullptr; }

MiniPic* currentMiniPic() { return compositionRun().currentMiniPic; }

void releaseRunTables(CompositionRun& run) {
  freePicture(run.quickTarget);
  run.quickTarget = nullptr;
  alignedRelease(run.cellAverages);
  run.cellAverages = nullptr;
  alignedRelease(run.bestScores);
  run.bestScores = nullptr;
  alignedRelease(run.cellTable);
  run.cellTable = nullptr;
  run.cellTablePass = -1;
}
