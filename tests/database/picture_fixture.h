// Picture files for the import tests come from the shared builders; the program's hooks.
#pragma once

#include "common/aligned_buffer.h"
#include "imagefile/pixel_image.h"
#include "resample/resample.h"
#include "tests/builders/picture_builders.h"

inline void installAlignedHooks() { setAllocationHooks(alignedAllocate, alignedRelease); }
