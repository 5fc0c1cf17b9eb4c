// The desktop program from start to end.
#pragma once

// Installs the aligned buffers as the allocation hooks and the window's handlers of the
// engine's events, seeds the generator with the tick count, creates the window and runs the
// job loop.
// Returns the exit code: 0 after a close or a refused display, 1 without a window.
int desktopProgram();
