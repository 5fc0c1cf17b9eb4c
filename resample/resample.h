// Making a picture of an exact size from another.
#pragma once

#include <cstdint>

#include "imagefile/pixel_image.h"

enum ResampleFilter { NearestSample = 0, BoxAverage = 1, AreaBilinear = 2 };
enum ResampleAspect { AspectFit = 1, AspectFill = 2, AspectStretch = 3 };  // any other value stretches too

// A new width x height picture made from source (which is only read), or nullptr when memory
// runs out or the size is refused. The caller releases it with freePicture.
PixelImage* resamplePicture(const PixelImage* source, std::int32_t width, std::int32_t height,
                            int filter, int aspect);
