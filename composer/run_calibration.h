// Timing a run before it starts, by a short calibration: the first pass's rows made, the
// first few MiniPics of the run's type offered to that pass as the run offers them, and the
// pass's rows written by the result's writer to a scratch file. The whole run's time is
// then worked out from the pass plan. Nothing is left behind, and the run's generator is
// not drawn from.
#pragma once

#include <cstdint>

#include "composer/composition_run.h"
#include "composer/run_plan.h"

struct RunTiming {
  std::int32_t passRows = 0;      // cell rows of the pass timed (the first, a full one)
  double loadSeconds = 0;         // loading the target
  double rowsSeconds = 0;         // making the pass's rows of the pictures and tables
  double firstOfferSeconds = 0;   // the first MiniPic of the run's type offered to the pass
  double offerSeconds = 0;        // each later one, on average (the first's when it is alone)
  int offersTimed = 0;            // MiniPics offered in all
  double writeSeconds = 0;        // writing the pass's rows of the mosaic
  std::uint64_t writtenBytes = 0; // the bytes the writer made of them
};

// Calibrates a run of inputs (read only; its result name chooses the writer) on the grid
// it will have. False when the target cannot be read, the grid is empty or does not fit,
// the type has no writer, or memory runs out. Status texts are emitted as a start emits
// them: install a quiet event table around it.
bool calibrateRun(const RunInputs& inputs, const RunGrid& grid, RunTiming* timing);

// The seconds a whole run should take, from the timing of its first pass: every pass's rows
// made and written, and every MiniPic of the run's type (offered of them) offered to every
// pass, each pass in proportion to its cells.
double estimateRunSeconds(const RunTiming& timing, const RunGrid& grid, std::int64_t offered);

// MiniPics of the database whose type is the run's.
std::int64_t miniPicsOfType(const MiniPicDatabase& database, int orientation);
