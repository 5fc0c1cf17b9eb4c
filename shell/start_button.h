// The start button: the panel's options become the run's settings, and the run starts; and
// the run as the loop's job, one step per idle turn, its end shown in the window.
#pragma once

#include "composer/composition_settings.h"

// Reads the panel's fields (at most 63 characters each) and marks into settings.
CompositionSettings readCompositionSettings();

// 1018 clicked: a run of the open database on the chosen target.
void startGeneration();

// One step of the run; when it ends, the target is loaded and shown again.
void generationStep();
