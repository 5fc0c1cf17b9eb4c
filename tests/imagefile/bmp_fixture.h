// Small BMP files built byte by byte for the reader and writer tests, and a decode helper
// that checks nothing stays allocated.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "imagefile/codecs.h"
#include "imagefile/pixel_image.h"
#include "tests/support/counting_allocator.h"

using Bytes = std::vector<std::uint8_t>;

inline void putU8(Bytes& b, unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
inline void putU16(Bytes& b, unsigned v) {
  putU8(b, v & 0xFF);
  putU8(b, (v >> 8) & 0xFF);
}
inline void putU32(Bytes& b, std::uint32_t v) {
  putU16(b, v & 0xFFFF);
  putU16(b, v >> 16);
}
inline void append(Bytes& b, std::initializer_list<unsigned> values) {
  for (unsigned v : values) putU8(b, v);
}
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// File header with signature "BM" (the reader does not look at it) and the given offset.
inline Bytes fileHeader(std::uint32_t pixelDataOffset) {
  Bytes b = {'B', 'M'};
  putU32(b, 0);  // file size: not examined
  putU32(b, 0);  // reserved
  putU32(b, pixelDataOffset);
  return b;
}

// File header and 40-byte info header (54 bytes).
inline Bytes windowsHeader(std::int32_t width, std::int32_t height, unsigned bits,
                           std::uint32_t compression, std::uint32_t pixelDataOffset) {
  Bytes b = fileHeader(pixelDataOffset);
  putU32(b, 40);
  putU32(b, static_cast<std::uint32_t>(width));
  putU32(b, static_cast<std::uint32_t>(height));
  putU16(b, 1);
  putU16(b, bits);
  putU32(b, compression);
  for (int i = 0; i < 5; ++i) putU32(b, 0);
  return b;
}

// File header and 12-byte info header (26 bytes).
inline Bytes os2Header(unsigned width, unsigned height, unsigned bits, std::uint32_t pixelDataOffset) {
  Bytes b = fileHeader(pixelDataOffset);
  putU32(b, 12);
  putU16(b, width);
  putU16(b, height);
  putU16(b, 1);
  putU16(b, bits);
  return b;
}

// A pixel as the PixelImage holds it, read as one little-endian number: 0xXXRRGGBB.
inline std::uint32_t bgr(unsigned red, unsigned green, unsigned blue) {
  return (red << 16) | (green << 8) | blue;
}

struct Decoded {
  bool ok = false;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> pixels;  // top row first, as in the PixelImage
};

// Runs readBmp on the bytes with counting hooks and checks that, once the picture is freed,
// nothing is left allocated.
inline Decoded decodeBmp(const Bytes& file) {
  CountingAllocator::install();
  Decoded result;
  PixelImage picture;
  result.ok = readBmp(file.data(), file.size(), &picture);
  if (result.ok) {
    result.width = picture.width;
    result.height = picture.height;
    const std::size_t n = static_cast<std::size_t>(picture.width) * picture.height;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* p = picture.pixels + 4 * i;
      result.pixels.push_back(p[0] | (p[1] << 8) | (p[2] << 16) |
                              (static_cast<std::uint32_t>(p[3]) << 24));
    }
    hookRelease(picture.pixels);
  }
  EXPECT_EQ(CountingAllocator::live, 0) << "blocks left allocated";
  return result;
}
