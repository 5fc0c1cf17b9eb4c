// The start button: the panel's options become the run's settings, and the run starts.
#pragma once

#include "composer/composition_settings.h"

// Reads the panel's fields (at most 63 characters each) and marks into settings.
CompositionSettings readCompositionSettings();

// 1018 clicked.
void startGeneration();
