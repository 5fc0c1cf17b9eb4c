// The progress line compose shows on a terminal: the pass and the MiniPic under way, the
// cells changed, the time since the run started and the time left at the rate measured so
// far, each pass weighed by its rows (the last may be shorter).
#pragma once

#include <cstdint>
#include <string>

#include "common/engine_events.h"

// The rows of the grid and of a full pass; 0 weighs every pass alike.
struct PassShape {
  std::int32_t rowsPerPass = 0;
  std::int32_t cellRows = 0;
};

// The share of the run's work done after the step of progress, from 0 to 1.
double workDone(const RunProgress& progress, const PassShape& shape);

// "pass 3 / 193, MiniPic 40 of 360, 81234 cells changed, 0:01:05 gone, about 0:12:40 left".
std::string progressLine(const RunProgress& progress, const PassShape& shape, double elapsedSeconds);
