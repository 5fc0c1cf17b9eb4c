// What a run with placement options makes at its start: the per-cell record, the database's
// MiniPics by place, the limits' tables or the best assignment's work.
#pragma once

#include "composer/composition_run.h"

// Whether the options can be run: no negative limit, and no distance under Best (which
// places every cell at once and has no order to keep a distance in).
bool placementOptionsValid(const PlacementOptions& options);

// Makes what the run's placement options need, once its grid is known; false when memory
// runs out. With the default options it makes nothing.
bool startPlacement(CompositionRun& run);
