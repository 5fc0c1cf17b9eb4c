// Releasing what a run holds: the tables at the end of a run, the mosaic and the per-cell
// record only when the caller is done with them.
#include "composer/composition_run.h"

#include "composer/best_placement.h"
#include "composer/threaded_placing.h"

CompositionRun::CompositionRun() = default;
CompositionRun::~CompositionRun() = default;

const PixelImage* CompositionRun::mosaic() const {
  if (streamed) return nullptr;
  if (ScoreAhead* ahead = scoreAhead.get()) finishPaintings(*ahead);
  return outputPicture.get();
}

void CompositionRun::releaseTables() {
  scoreAhead.reset();  // its threads read the tables
  quickTarget.reset();
  cellAverages.reset();
  bestScores.reset();
  cellTable.reset();
  cellTablePass = -1;
  limits.releaseTables();
  best.reset();
}

void CompositionRun::releaseStream() {
  if (streamed) outputPicture.reset();
  streamTarget.reset();
  resultSave.reset();
}

void CompositionRun::releasePictures() {
  if (active()) return;
  releaseTables();
  releaseStream();
  outputPicture.reset();
  cellRecord.reset();
  miniPicsInOrder.reset();
  miniPicCount = 0;
}
