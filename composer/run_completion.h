// The end of a run: the result saved (or, when nothing could be tried and the user agrees,
// the scaled target), the tables released. The mosaic stays with the run.
#pragma once

#include "composer/composition_run.h"

void completeRun(CompositionRun& run);
