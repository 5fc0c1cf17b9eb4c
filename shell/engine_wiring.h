// Connects the panel's database and start controls and the loop's two jobs to the engine.
#pragma once

void installEngineControls();
