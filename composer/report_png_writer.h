// A PNG writer for the report's heat map. It stands in for the codec table's own PNG writer
// until that is on this branch; once it is, savePicture(picture, "x.png") takes its place.
#pragma once

#include <cstdio>

#include "imagefile/pixel_image.h"

// Writes picture (red, green, blue; the fourth byte is left out) as an 8-bit RGB PNG file
// through libpng; false when the picture is empty or a write fails.
bool writeRgbPngThroughLibpng(std::FILE* file, const PixelImage* picture);
