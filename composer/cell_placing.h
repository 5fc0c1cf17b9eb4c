// Placing a scored MiniPic: the acceptance rule over the cells of a pass in cell order and
// mode order, as one loop would run it, after the repeat limits when a run has them, and
// painting every accepted candidate at full size.
#pragma once

#include <cstddef>

#include "composer/offer.h"

// Paints the offered MiniPic into the cell (row-major index) in mode, mirrored or not: the
// pristine tile adjusted in the working tile and copied into the run's mosaic.
void paintCandidate(CompositionRun& run, const Offer& offer, const StepBuffers& buffers, std::size_t cell,
                    AdjustmentMode mode, bool mirrored);

// Runs the rule over the scored cells [first, end) of the pass, painting into the run's
// mosaic and setting the cells' best scores; adds what it painted to placed.
void placeCells(CompositionRun& run, const Offer& offer, std::size_t first, std::size_t end,
                const StepBuffers& buffers, PlacedCells& placed);
