// The benchmarks' generated MiniPics.
#include "bench/bench_minipics.h"

#include <cstdio>

#include "database/minipic_import.h"
#include "imagefile/pixel_image.h"
#include "tests/builders/picture_builders.h"

MiniPic* structuredMiniPic(int n, bool landscape, const char* nameFormat) {
  const int longSide = 120 + n % 11, shortSide = 90 + n % 7;
  const auto seed = static_cast<unsigned>(n + 1);
  PixelImage* picture =
      landscape ? makeStructuredPicture(longSide, shortSide, seed) : makeStructuredPicture(shortSide, longSide, seed);
  // No MiniPic is requested without a picture, so one null check covers both failures.
  MiniPic* miniPic = picture ? newMiniPic() : nullptr;
  if (miniPic == nullptr) {
    freePicture(picture);
    return nullptr;
  }
  // A name longer than the field is cut to kNameBytes - 1 characters and still terminated.
  std::snprintf(miniPic->name, kNameBytes, nameFormat, n);
  miniPic->landscape = landscape ? 1 : 0;
  const bool filled = fillMiniPicLevels(picture, miniPic);
  freePicture(picture);
  if (!filled) {
    // Until it is returned the MiniPic belongs to this function, so a failed fill must release it.
    releaseMiniPic(miniPic);
    return nullptr;
  }
  return miniPic;
}
