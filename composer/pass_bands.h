// The rows of a run's pictures and tables, made for a band of cell rows: the whole grid for
// a run in memory, one pass at a time for a streamed run. Everything a pass reads (its rows
// of the scaled target and of the quarter-size target, its cell averages and best scores)
// depends only on its own rows, and no later pass touches them, so a streamed run makes
// them when the pass begins and writes the mosaic's rows when it ends.
#pragma once

#include <cstdint>

#include "common/aligned_buffer.h"
#include "composer/composition_run.h"
#include "imagefile/owned_picture.h"

// Cell rows of the run's pictures and tables.
struct HeldRows {
  OwnedPicture mosaic;       // the target scaled to the mosaic's size: these rows of it
  OwnedPicture quickTarget;  // and at a quarter of the size
  AlignedArray<float> cellAverages;
  AlignedArray<std::int32_t> bestScores;  // every entry at the start score
};

// Makes cell rows [firstCellRow, firstCellRow + cellRows) of the run's grid (its tile size
// and cells set) from target. False, with nothing made, when memory runs out or a size
// passes the picture caps.
bool makeHeldRows(const CompositionRun& run, const PixelImage& target, std::int32_t firstCellRow, std::int32_t cellRows,
                  HeldRows* rows);

// The cell rows [first, end) of pass index.
struct PassRows {
  std::int32_t first;
  std::int32_t end;
};
PassRows passRows(const CompositionRun& run, std::int32_t passIndex);

// Makes the rows of the run's current pass (passIndex) and holds them in place of the
// earlier pass's. False when memory runs out.
bool holdPassRows(CompositionRun& run);

// The turn of a streamed run from the pass just ended (passIndex - 1) to passIndex: the
// ended pass's rows of the mosaic written to the result and released, then, unless it was
// the last, the next pass's rows made. False when a write fails or memory runs out: the run
// has then stopped (not active, ending().stopped, the status says why, the unfinished
// result removed). A run in memory has nothing to do and gets true.
bool turnPass(CompositionRun& run);
