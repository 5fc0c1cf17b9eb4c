// Picture files for the import tests: uncompressed 24-bit BMP files built byte by byte.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/aligned_buffer.h"
#include "imagefile/pixel_image.h"
#include "resample/resample.h"

struct Rgb {
  std::uint8_t red, green, blue;
};

// A width x height BMP file (bottom-up rows, padded to 4 bytes) with colour(x, y) at column
// x of row y counted from the top.
inline std::vector<unsigned char> bmpFile(int width, int height,
                                          const std::function<Rgb(int, int)>& colour) {
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const std::uint32_t size = 54 + static_cast<std::uint32_t>(rowBytes * height);
  std::vector<unsigned char> b;
  auto u16 = [&](unsigned v) { b.push_back(v & 0xFF); b.push_back((v >> 8) & 0xFF); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  b.push_back('B');
  b.push_back('M');
  u32(size); u32(0); u32(54);
  u32(40); u32(static_cast<std::uint32_t>(width)); u32(static_cast<std::uint32_t>(height));
  u16(1); u16(24); u32(0); u32(0); u32(0); u32(0); u32(0); u32(0);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      b.push_back(c.blue);
      b.push_back(c.green);
      b.push_back(c.red);
    }
    for (int p = width * 3; p < rowBytes; ++p) b.push_back(0);
  }
  return b;
}

// A picture with some detail, so that different resamplings give different bytes.
inline std::vector<unsigned char> detailedBmp(int width, int height, int seed = 0) {
  return bmpFile(width, height, [seed](int x, int y) {
    return Rgb{static_cast<std::uint8_t>(x * 7 + y * 3 + seed), static_cast<std::uint8_t>(x * y + seed),
               static_cast<std::uint8_t>((x ^ y) * 5)};
  });
}

inline void installAlignedHooks() { setAllocationHooks(alignedAllocate, alignedRelease); }

