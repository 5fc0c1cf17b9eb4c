// A picture with one named owner: released with freePicture when its owner goes.
#pragma once

#include <memory>

#include "imagefile/pixel_image.h"

struct PictureRelease {
  void operator()(PixelImage* picture) const { freePicture(picture); }
};

using OwnedPicture = std::unique_ptr<PixelImage, PictureRelease>;
