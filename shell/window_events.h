// What the engine tells, turned into the window's work: the status line, the preview's
// picture and scroll bars, the database grid, the question at the end of a run.
#pragma once

// Installs the window's handlers as the engine's events.
void installWindowEvents();
