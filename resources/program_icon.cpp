/*
 * Computes a square quilt icon pixel by pixel, with no stored image. The drawing loop asks for the
 * colour at each position and writes it out fully opaque; the colour comes from proportions of the
 * size, so the caller's buffer must hold size x size x 4 bytes.
 */
#include "resources/program_icon.h"

#include <algorithm>

namespace {

struct Rgb {
  int r, g, b;
};

// 4 x 4 patches, row by row.
const Rgb kPatches[16] = {
    {0xD9, 0x4F, 0x3D}, {0xF2, 0xB1, 0x34}, {0x3E, 0x8E, 0xC4}, {0x6B, 0xA5, 0x4A},
    {0x3E, 0x8E, 0xC4}, {0x8E, 0x5B, 0xB5}, {0xD9, 0x4F, 0x3D}, {0xF2, 0xB1, 0x34},
    {0x6B, 0xA5, 0x4A}, {0xF2, 0xB1, 0x34}, {0x2F, 0xB3, 0xA6}, {0x8E, 0x5B, 0xB5},
    {0xF2, 0xB1, 0x34}, {0xD9, 0x4F, 0x3D}, {0x6B, 0xA5, 0x4A}, {0x3E, 0x8E, 0xC4},
};
const Rgb kSeam = {0x2B, 0x2B, 0x33};

Rgb iconPixel(int x, int y, int size) {
  int border = std::max(1, size / 16);
  if (x < border || y < border || x >= size - border || y >= size - border) return kSeam;
  double inner = size - 2 * border;
  double u = (x - border) * 4 / inner, v = (y - border) * 4 / inner;
  int col = std::min(3, static_cast<int>(u)), row = std::min(3, static_cast<int>(v));
  // Seam width in patch units: at size 48 the inner side is 42, so one pixel is 4 / 42, about
  // 0.095.
  double seam = std::max(1, size / 48) * 4 / inner;
  if (u - col < seam || v - row < seam) return kSeam;
  Rgb c = kPatches[row * 4 + col];
  // A lighter triangle in each patch, as if cut from two fabrics.
  if ((u - col) + (v - row) < 1.0) {
    // Moves each channel a third of the way to 255: 217 becomes 217 + 38 / 3 = 229.
    c = {std::min(255, c.r + (255 - c.r) / 3), std::min(255, c.g + (255 - c.g) / 3),
         std::min(255, c.b + (255 - c.b) / 3)};
  }
  return c;
}

}  // namespace

void drawProgramIcon(int size, std::uint8_t* rgba) {
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Rgb c = iconPixel(x, y, size);
      std::uint8_t* p = rgba + (static_cast<long>(y) * size + x) * 4;
      p[0] = static_cast<std::uint8_t>(c.r);
      p[1] = static_cast<std::uint8_t>(c.g);
      p[2] = static_cast<std::uint8_t>(c.b);
      p[3] = 255;
    }
  }
}
