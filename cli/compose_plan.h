// quiltora-cli compose's plan: before any work, the run's figures are checked against the
// limits of the result's type, the memory and the disk; a run in memory that would not fit
// is streamed, one that cannot fit at all is refused with what would fit. --plan prints
// the figures, with a time from a short calibration, and composes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "cli/cli_messages.h"
#include "composer/composition_run.h"

struct ComposePlanOptions {
  bool printPlan = false;         // --plan: print the figures and stop
  bool stream = false;            // --stream: stream the run whatever its size
  std::uint64_t memoryLimit = 0;  // --memory: the most the run may take; 0 for what is available
  std::string deepZoom;           // --deepzoom DIR: a zoomable copy of the result
};

// Reads the value of --memory (bytes, or a number with K, M, G or T: 1.5G) or --deepzoom;
// false (with the message printed and *exitCode set) when it is not one.
bool readPlanOption(const char* option, const char* value, ComposePlanOptions* plan, int* exitCode);

// Plans the run of inputs: an exit code when the command ends here (the plan printed, or
// the run refused), or -1 when the run goes ahead, streamed or not as *streamed says. A
// target that cannot be read, or a grid without cells, is left to the run to report.
int planCompose(const CliContext& context, const ComposePlanOptions& plan, const RunInputs& inputs, bool* streamed);
