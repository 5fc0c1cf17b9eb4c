#include "shell/job_loop.h"

#include "platform/platform.h"

namespace {

JobSteps steps;

bool scanActive() { return steps.scanActive && steps.scanActive(); }
bool composing() { return steps.composing && steps.composing(); }

}  // namespace

void setJobSteps(const JobSteps& s) { steps = s; }

bool jobRunning() { return scanActive() || composing(); }

bool loopTurn(int& exitCode) {
  if (platformMessageWaiting()) return platformHandleNextMessage(exitCode);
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
