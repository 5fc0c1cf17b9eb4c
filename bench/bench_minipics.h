// The MiniPics of the benchmarks' generated libraries: each made from a structured picture
// of its own, its levels resampled as an import resamples a photo.
#pragma once

#include "database/minipic.h"

// MiniPic n: from a picture of (90 + n % 7) x (120 + n % 11) pixels, or the other way round
// when landscape, seeded with n + 1, and named by nameFormat (a printf format taking n).
// Null when memory ran out.
MiniPic* structuredMiniPic(int n, bool landscape, const char* nameFormat);
