// Scoring and placing a pass on several threads: the pool scores chunks of cells while the
// calling thread places the chunks already scored, in cell order, so the random draws and
// the painting fall exactly as with one thread.
#pragma once

#include <cstddef>

#include "composer/pass_scoring.h"

class WorkerPool;

void scoreAndPlacePass(CompositionRun& run, const Offer& offer, std::size_t passCells,
                       const StepBuffers& buffers, const PassScorer& score, WorkerPool& pool,
                       PlacedCells& placed);
