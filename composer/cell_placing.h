// Placing a scored MiniPic: the acceptance rule over the cells of a pass in cell order and
// mode order, as one loop would run it, and painting every accepted candidate at full size.
#pragma once

#include <cstddef>

#include "composer/offer.h"

// Runs the rule over the scored cells [first, end) of the pass, painting into the run's
// mosaic and setting the cells' best scores; adds what it painted to placed.
void placeCells(CompositionRun& run, const Offer& offer, std::size_t first, std::size_t end,
                const StepBuffers& buffers, PlacedCells& placed);

// One candidate of the scored offer, cell j of the pass in mode m (enabled): the rule and,
// when it lets the candidate in, the painting of its tile, the cell's best score becoming
// its score. tileDirty (set before the offer's first call) says that the working tile must
// be restored from the pristine one first. True when the candidate was painted.
bool placeCandidate(CompositionRun& run, const Offer& offer, const StepBuffers& buffers, std::size_t j,
                    int m, bool& tileDirty, PlacedCells& placed);
