// PCX headers with no planes: the colour index of a picture of fewer than 8 bits is the sum
// over no planes, so every pixel takes header palette entry 0; the file still loads.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imagefile/codecs.h"
#include "support/counting_allocator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 128-byte header of the given depth, version, size and planes; header palette entry i is
// red 10 + i, green 20 + i, blue 30 + i.
Bytes header(int bits, int version, int width, int height, int planes, int bytesPerLine) {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = static_cast<std::uint8_t>(version);
  b[2] = 1;
  b[3] = static_cast<std::uint8_t>(bits);
  b[8] = static_cast<std::uint8_t>(width - 1);
  b[10] = static_cast<std::uint8_t>(height - 1);
  for (int i = 0; i < 16; ++i) {
    b[16 + 3 * i] = static_cast<std::uint8_t>(10 + i);
    b[17 + 3 * i] = static_cast<std::uint8_t>(20 + i);
    b[18 + 3 * i] = static_cast<std::uint8_t>(30 + i);
  }
  b[65] = static_cast<std::uint8_t>(planes);
  b[66] = static_cast<std::uint8_t>(bytesPerLine);
  return b;
}

TEST(PcxConformance, NoPlanesGiveHeaderPaletteEntryZeroOrBlack) {
  struct Case {
    const char* name;
    Bytes file;
    std::uint8_t blue, green, red;
  };
  Bytes endPalette = header(8, 5, 3, 2, 0, 3);
  endPalette.push_back(12);
  endPalette.insert(endPalette.end(), 768, 200);
  const Case cases[] = {
      {"1 bit, no data", header(1, 5, 8, 2, 0, 1), 30, 20, 10},
      {"4 bits, trailing bytes unread", [] {
         Bytes f = header(4, 0, 5, 3, 0, 3);
         f.insert(f.end(), {0xC5, 0x77, 0x12});
         return f;
       }(), 30, 20, 10},
      // 8 bits: no plane 0 to take an index from, so nothing colours the pixels.
      {"8 bits with an end palette", endPalette, 0, 0, 0},
      {"8 bits without a marker", header(8, 5, 3, 2, 0, 3), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingAllocator::install();
    PixelImage picture;
    ASSERT_TRUE(readPcx(c.file.data(), c.file.size(), &picture));
    ASSERT_NE(picture.pixels, nullptr);
    for (int i = 0; i < picture.width * picture.height; ++i) {
      EXPECT_EQ(picture.pixels[4 * i], c.blue) << i;
      EXPECT_EQ(picture.pixels[4 * i + 1], c.green) << i;
      EXPECT_EQ(picture.pixels[4 * i + 2], c.red) << i;
    }
    hookRelease(picture.pixels);
    EXPECT_EQ(CountingAllocator::live, 0);
  }
}

}  // namespace
