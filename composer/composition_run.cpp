#include "composer/composition_run.h"

void CompositionRun::releaseTables() {
  scoreAhead.reset();  // its threads read the tables
  quickTarget.reset();
  cellAverages.reset();
  bestScores.reset();
  cellTable.reset();
  cellTablePass = -1;
}

void CompositionRun::releasePictures() {
  if (active()) return;
  releaseTables();
  outputPicture.reset();
}
