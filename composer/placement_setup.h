// What a run with placement options makes at its start: the per-cell record, the database's
// MiniPics by place, the limits' tables or the best assignment's work.
#pragma once

#include "composer/composition_run.h"

// Whether the options can be run: no negative limit, and under Best (which places every
// cell at once, at the end) neither a distance, which needs an order to be kept in, nor a
// streamed run, which holds one pass's rows at a time while Best scores every pass again
// and paints the whole mosaic at its end.
bool placementOptionsValid(const PlacementOptions& options, bool streamed);

// Makes what the run's placement options need, once its grid is known; false when memory
// runs out. With the default options it makes nothing.
bool startPlacement(CompositionRun& run);
