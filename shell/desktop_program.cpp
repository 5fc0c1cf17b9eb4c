#include "shell/desktop_program.h"

#include "common/aligned_buffer.h"
#include "common/generator.h"
#include "imagefile/pixel_image.h"
#include "platform/platform.h"
#include "shell/engine_wiring.h"
#include "shell/feedback_hooks.h"
#include "shell/job_loop.h"
#include "shell/main_window.h"

int desktopProgram() {
  setAllocationHooks(alignedAllocate, alignedRelease);
  programGenerator().seed(platformTickCount());
  installWindowFeedback();
  installEngineControls();
  switch (createMainWindow()) {
    case WindowStart::NoWindow: return 1;
    case WindowStart::DisplayRefused: return 0;
    case WindowStart::Shown: break;
  }
  return runJobLoop();
}
