// The report of a finished run with the per-cell record: figures on how well the MiniPics
// fit and how often they repeat, and a heat map of the cells' scores.
#pragma once

#include <cstdint>

#include "composer/composition_run.h"
#include "imagefile/owned_picture.h"

struct PlacementSummary {
  std::int64_t cells = 0;
  std::int64_t unreached = 0;         // cells no MiniPic reached (they keep the scaled target)
  double meanScore = 0;               // over the cells a MiniPic reached
  std::int32_t worstScore = 0;        // likewise
  std::int64_t distinct = 0;          // MiniPics in the mosaic
  std::int64_t mostUses = 0;          // the most cells one MiniPic fills
  const MiniPic* mostUsed = nullptr;  // the first in database order that fills mostUses
};

// The figures of the run's record (all 0 without one).
PlacementSummary summarizePlacement(const CompositionRun& run);

// The heat map: one block of pixels per cell, scale x scale, scale being the largest whole
// number from 1 to 32 that keeps the longer side at most 1024 pixels (1 for larger grids).
// A cell's colour runs from dark violet (score 0) through red and orange to pale yellow (the
// run's worst score); cells no MiniPic reached are mid grey. Null without a record or memory.
OwnedPicture makeScoreHeatMap(const CompositionRun& run);

// Writes the heat map as a PNG file through the codec table's PNG writer, as savePicture
// saves a mosaic; false when path is not a PNG name (by the codec table's rule, as "x.png"
// or "x.PNG") or the map cannot be made or written.
bool writeScoreReport(const CompositionRun& run, const char* path);
