// quiltora-cli compose --deepzoom DIR: a Deep Zoom pyramid of the result (DIR.dzi and its
// tiles in DIR_files), which a browser viewer opens, made by libvips when the tool was
// built with it.
#pragma once

#include "cli/cli_messages.h"
#include "cli/compose_plan.h"

// True when the tool was built with libvips.
bool deepZoomBuilt();

// Writes the pyramid of the picture file result when plan asks for one; the exit code.
int writeDeepZoom(const CliContext& context, const ComposePlanOptions& plan, const char* result);
