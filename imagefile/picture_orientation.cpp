// Turning a decoded picture upright, and the last step every reader takes.
//
// Orientation n says where the stored rows and columns belong (EXIF and TIFF number them
// alike): 2 mirrored left to right, 3 turned half round, 4 mirrored top to bottom, 5 the
// rows are columns (transposed), 6 to be turned a quarter clockwise, 7 transposed the
// other way, 8 to be turned a quarter anticlockwise.
#include <algorithm>
#include <cstring>
#include <utility>

#include "common/checked_size.h"
#include "imagefile/upright_colour.h"

namespace {

using Pixel = std::uint32_t;

Pixel* pixelsOf(PixelImage* picture) { return reinterpret_cast<Pixel*>(picture->pixels); }

void mirrorRows(Pixel* pixels, std::size_t width, std::size_t height) {
  for (std::size_t y = 0; y < height; ++y) {
    Pixel* row = pixels + y * width;
    for (std::size_t a = 0, b = width - 1; a < b; ++a, --b) std::swap(row[a], row[b]);
  }
}

void flipRows(Pixel* pixels, std::size_t width, std::size_t height) {
  for (std::size_t a = 0, b = height - 1; a < b; ++a, --b)
    std::swap_ranges(pixels + a * width, pixels + (a + 1) * width, pixels + b * width);
}

}  // namespace

bool orientPicture(PixelImage* picture, int orientation) {
  if (picture == nullptr || picture->pixels == nullptr || picture->width <= 0 || picture->height <= 0) return true;
  const auto w = static_cast<std::size_t>(picture->width);
  const auto h = static_cast<std::size_t>(picture->height);
  Pixel* pixels = pixelsOf(picture);
  switch (orientation) {
    case 2:
      mirrorRows(pixels, w, h);
      return true;
    case 3:
      mirrorRows(pixels, w, h);
      flipRows(pixels, w, h);
      return true;
    case 4:
      flipRows(pixels, w, h);
      return true;
    case 5:
    case 6:
    case 7:
    case 8:
      break;
    default:
      return true;
  }
  // The upright picture is h wide and w high; its pixel (X, Y) comes from the stored (x, y).
  auto* turned = static_cast<std::uint8_t*>(hookAllocate(w * h * 4));
  if (turned == nullptr) return false;
  Pixel* out = reinterpret_cast<Pixel*>(turned);
  for (std::size_t Y = 0; Y < w; ++Y) {
    for (std::size_t X = 0; X < h; ++X) {
      std::size_t x, y;
      switch (orientation) {
        case 5:
          x = Y;
          y = X;
          break;
        case 6:
          x = Y;
          y = h - 1 - X;
          break;
        case 7:
          x = w - 1 - Y;
          y = h - 1 - X;
          break;
        default:
          x = w - 1 - Y;
          y = X;
          break;  // 8
      }
      out[Y * h + X] = pixels[y * w + x];
    }
  }
  hookRelease(picture->pixels);
  picture->pixels = turned;
  std::swap(picture->width, picture->height);
  return true;
}

bool finishPicture(PixelImage* picture, int orientation, const std::uint8_t* profile, std::size_t profileSize,
                   bool grey) {
  if (profile != nullptr && profileSize > 0) convertProfileToSrgb(picture, profile, profileSize, grey);
  return orientPicture(picture, orientation);
}
