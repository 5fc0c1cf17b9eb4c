// PLACEHOLDER until the resampler is written.
#include "resample/resample.h"

PixelImage* resamplePicture(const PixelImage*, std::int32_t, std::int32_t, int, int) { return nullptr; }
