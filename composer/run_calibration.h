// Timing a run before it starts, by a short calibration: a few passes' rows made, the
// MiniPics offered to each as the run offers them (all of them when a few seconds allow),
// and its rows written by the result's writer to a scratch file. The whole run's time is
// then worked out from the pass plan. Nothing is left behind, and the run's
// generator is not drawn from.
#pragma once

#include <cstdint>

#include "composer/composition_run.h"
#include "composer/run_plan.h"

// The figures of the passes timed, per cell row of the grid, so that any pass's share is its
// rows' (the last pass may be shorter).
struct RunTiming {
  int passesTimed = 0;
  std::int32_t rowsTimed = 0;
  double loadSeconds = 0;            // loading the target
  double makingSecondsPerRow = 0;    // making the rows of the pictures and tables
  double offeringSecondsPerRow = 0;  // offering every MiniPic of the run's type
  double writingSecondsPerRow = 0;   // writing the mosaic's rows
  double writtenBytesPerRow = 0;     // the bytes the writer made of them
};

// Calibrates a run of inputs (read only; its result name chooses the writer) on the grid
// it will have: a few passes spread over the grid are made, offered their MiniPics and
// written. False when the target cannot be read, the grid is empty or does not fit, the
// type has no writer, or memory runs out. Status texts are emitted as a start emits them:
// install a quiet event table around it.
bool calibrateRun(const RunInputs& inputs, const RunGrid& grid, RunTiming* timing);

// The seconds a whole run should take.
double estimateRunSeconds(const RunTiming& timing, const RunGrid& grid);

// MiniPics of the database whose type is the run's.
std::int64_t miniPicsOfType(const MiniPicDatabase& database, int orientation);
