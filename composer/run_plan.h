// What a run will take, worked out before it starts: its grid and passes, and the memory its
// own pictures and tables hold at their peak, in memory and streamed. The start sequence
// makes its grid here, so the figures are the run's own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "composer/composition_settings.h"

class WorkerPool;

struct RunGrid {
  std::int32_t tileWidth = 0;  // output pixels of one cell
  std::int32_t tileHeight = 0;
  std::int32_t cellsAcross = 0;
  std::int32_t cellsDown = 0;
  // False when a side would pass the picture caps (or the scale is not a number); the
  // cells are then not set.
  bool fits = false;
  std::int32_t rowsPerPass = 0;  // 0 when the grid does not fit or has no cells
  std::int32_t passCount = 0;

  std::int64_t width() const { return std::int64_t{tileWidth} * cellsAcross; }
  std::int64_t height() const { return std::int64_t{tileHeight} * cellsDown; }
  bool empty() const { return cellsAcross == 0 || cellsDown == 0; }
};

// The grid of a run of settings over a target of targetWidth x targetHeight pixels:
// (size x scale) / tile along each side, truncated as the last step. settings.sizeIndex
// must be 0, 1 or 2.
RunGrid runGrid(std::int32_t targetWidth, std::int32_t targetHeight, const CompositionSettings& settings);

// The bytes a run's own pictures, tables and buffers hold at their peak, beside the
// database and the loaded target: the mosaic, its quarter-size copy, the cell tables, the
// resampler's scratch while they are made, the scoring buffers; whole for a run in memory,
// one pass's rows for a streamed one (the largest pass). The result writer's own state is
// not counted. 0 when the grid does not fit or is empty; a run in memory whose mosaic
// passes the 4 GiB cap gets its figure all the same.
struct RunMemory {
  std::uint64_t inMemory = 0;
  std::uint64_t streamed = 0;
};
RunMemory runMemory(const RunGrid& grid, std::int32_t targetWidth, std::int32_t targetHeight, const WorkerPool* pool);
