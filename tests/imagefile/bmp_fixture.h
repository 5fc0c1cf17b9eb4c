// The BMP tests' helpers beside the shared builders (tests/builders): a pixel as a number,
// and a decode that checks nothing stays allocated.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "imagefile/codecs.h"
#include "imagefile/pixel_image.h"
#include "tests/builders/picture_builders.h"
#include "tests/imagefile/reader_fixture.h"
#include "tests/support/counting_allocator.h"

inline void append(Bytes& b, std::initializer_list<unsigned> values) {
  for (unsigned v : values) putU8(b, v);
}

// A pixel as the PixelImage holds it, read as one little-endian number: 0xXXRRGGBB.
inline std::uint32_t bgr(unsigned red, unsigned green, unsigned blue) { return (red << 16) | (green << 8) | blue; }

struct Decoded {
  bool ok = false;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> pixels;  // top row first, as in the PixelImage
};

// Runs readBmp on the bytes with counting hooks and checks that, once the picture is freed,
// nothing is left allocated.
inline Decoded decodeBmp(const Bytes& file) {
  const DecodedPicture d = decodeWith(readBmp, file);
  Decoded result;
  result.ok = d.ok;
  result.width = d.width;
  result.height = d.height;
  for (std::size_t i = 0; i < d.pixels.size(); i += 4) {
    const std::uint8_t* p = &d.pixels[i];
    result.pixels.push_back(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
  }
  return result;
}
