/*
 * Works out the mosaic's size from the picture's sides, the scale and the chosen cell size, and
 * writes it beside the scale field. Without a current picture the label is emptied, so callers
 * change the picture first and refresh the label afterwards.
 */
#include "shell/size_label.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "imagefile/pixel_image.h"
#include "platform/platform.h"
#include "resources/panel_template.h"
#include "shell/desktop_state.h"

namespace {

// Picture side times scale, cut toward zero. The scale has no upper bound, so a product
// beyond the whole-number range is held at its end instead of overflowing the cast.
int scaledSide(int side, float scale) {
  const double product = static_cast<double>(side) * static_cast<double>(scale);
  // atof accepts "nan", and every comparison with it is false, so it would otherwise reach the
  // cast, which is undefined for it.
  if (std::isnan(product)) return 0;
  if (product >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (product <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(product);
}

}  // namespace

std::string sizeLabelText(int width, int height, const char* scaleText, int sizeIndex, bool landscape) {
  const float scale = static_cast<float>(std::atof(scaleText));
  // Each size step doubles the cell: a landscape cell is 16 x 12, 32 x 24 or 64 x 48.
  const int cellWidth = (landscape ? 16 : 12) << sizeIndex;
  const int cellHeight = (landscape ? 12 : 16) << sizeIndex;
  // Cuts down to whole cells: 1000 wide at scale 0.5 is 500, and 500 / 32 * 32 = 480 with Normal
  // landscape cells.
  const int w = scaledSide(width, scale) / cellWidth * cellWidth;
  const int h = scaledSide(height, scale) / cellHeight * cellHeight;
  if (w == 0 && h == 0) return "";
  char text[64];
  std::snprintf(text, sizeof text, "(%i x %i)", w, h);
  return text;
}

void updateSizeLabel() {
  const PixelImage* picture = desktop().preview.currentPicture;
  if (!picture) {
    platformSetText(kSizeLabel, "");
    return;
  }
  const int sizeIndex = platformIsChecked(kSizeLarge) ? 2 : platformIsChecked(kSizeNormal) ? 1 : 0;
  char scale[64];
  platformGetText(kPictureScale, scale, sizeof scale);
  platformSetText(
      kSizeLabel,
      sizeLabelText(picture->width, picture->height, scale, sizeIndex, platformIsChecked(kTypeLandscape)).c_str());
}
