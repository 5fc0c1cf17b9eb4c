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
  // A scan step goes straight on to the next turn: its entries are read ahead, so the
  // step is short, and a sleep after each would make a large folder take minutes.
  const bool scanned = scanActive() && steps.scanStep;
  if (scanned) steps.scanStep();
  if (composing() && steps.compositionStep) {
    steps.compositionStep();
  } else if (!scanned) {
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
