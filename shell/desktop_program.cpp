/*
 * Starts the program in a fixed order: the allocation hooks go in before the state record is
 * built, and the record is reset before the generator is seeded and the controls are wired into
 * it.
 */
#include "shell/desktop_program.h"

#include "common/aligned_buffer.h"
#include "imagefile/pixel_image.h"
#include "platform/platform.h"
#include "shell/desktop_state.h"
#include "shell/engine_wiring.h"
#include "shell/job_loop.h"
#include "shell/main_window.h"
#include "shell/window_events.h"

int desktopProgram() {
  setAllocationHooks(alignedAllocate, alignedRelease);
  resetDesktop();
  desktop().generator.seed(platformTickCount());
  installWindowEvents();
  installEngineControls();
  switch (createMainWindow()) {
    case WindowStart::NoWindow:
      return 1;
    case WindowStart::DisplayRefused:
      return 0;
    case WindowStart::Shown:
      break;
  }
  return runJobLoop();
}
