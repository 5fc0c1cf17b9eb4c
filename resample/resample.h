// Making a picture of an exact size from another.
#pragma once

#include <cstdint>

#include "imagefile/pixel_image.h"

enum ResampleFilter { NearestSample = 0, BoxAverage = 1, AreaBilinear = 2 };
enum ResampleAspect { AspectFit = 1, AspectFill = 2, AspectStretch = 3 };  // any other value stretches too

// A new width x height picture made from source (which is only read), or nullptr when memory
// runs out, the size is refused (pictureBytes), the filter is none of the three, or source is
// not a valid picture. A source of zero width or height gives a black picture. Filters 1 and
// 2 leave byte 3 zero. The caller releases the result with freePicture.
PixelImage* resamplePicture(const PixelImage* source, std::int32_t width, std::int32_t height,
                            int filter, int aspect);
