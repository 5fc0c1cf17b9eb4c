#include "shell/job_loop.h"

#include "platform/platform.h"
#include "shell/desktop_state.h"

namespace {

bool scanActive() {
  const JobSteps& steps = desktop().jobs;
  return steps.scanActive && steps.scanActive();
}
bool composing() {
  const JobSteps& steps = desktop().jobs;
  return steps.composing && steps.composing();
}

}  // namespace

bool jobRunning() { return scanActive() || composing(); }

bool loopTurn(int& exitCode) {
  if (platformMessageWaiting()) return platformHandleNextMessage(exitCode);
  const JobSteps& steps = desktop().jobs;
  if (scanActive() && steps.scanStep) steps.scanStep();
  if (composing() && steps.compositionStep) {
    steps.compositionStep();
  } else {
    platformSleep(10);
  }
  return true;
}

int runJobLoop() {
  int exitCode = 0;
  while (loopTurn(exitCode)) {
  }
  return exitCode;
}
