// A few bytes of a picture file can claim any size; the readers refuse what passes their cap
// before allocating, and still decode what lies just under it.
#include <gtest/gtest.h>

#include "common/checked_size.h"
#include "imagefile/codecs.h"
#include "tests/imagefile/bmp_fixture.h"
#include "tests/support/counting_allocator.h"

namespace {

Bytes gifClaiming(unsigned width, unsigned height) {
  Bytes b = {'G', 'I', 'F', '8', '7', 'a'};
  putU16(b, 1);
  putU16(b, 1);
  append(b, {0, 0, 0});
  append(b, {0x2C});
  putU16(b, 0);
  putU16(b, 0);
  putU16(b, width);
  putU16(b, height);
  append(b, {0, 2, 0, 0x3B});
  return b;
}

TEST(ReaderCaps, TinyFilesClaimingHugePicturesAreRefused) {
  CountingAllocator::install();
  // 16385 x 16384 pixels is just over a gigabyte of pixels.
  const Bytes bmp = bmpWindowsHeader(16385, 16384, 24, 4, 54);
  const Bytes gif = gifClaiming(65535, 65535);
  PixelImage picture;
  EXPECT_FALSE(readBmp(bmp.data(), bmp.size(), &picture));
  EXPECT_FALSE(readGif(gif.data(), gif.size(), &picture));
  EXPECT_EQ(CountingAllocator::live, 0);
}

TEST(ReaderCaps, PictureByteLimits) {
  struct Case {
    std::int64_t width, height;
    bool decodable, makeable;
  } cases[] = {
      {16384, 16384, true, true},    // exactly 1 GiB of pixels
      {16385, 16384, false, true},   // a reader refuses it; a mosaic of that size is fine
      {32768, 32768, false, true},   // exactly 4 GiB: the largest mosaic
      {32769, 32768, false, false},  // its BMP file would pass the 32-bit size field
      {1 << 18, 1, true, true},     {(1 << 18) + 1, 1, false, false}, {-1, 5, false, false},
  };
  for (const Case& c : cases) {
    std::size_t bytes = 0;
    EXPECT_EQ(decodedPictureBytes(c.width, c.height, &bytes), c.decodable) << c.width << "x" << c.height;
    EXPECT_EQ(pictureBytes(c.width, c.height, &bytes), c.makeable) << c.width << "x" << c.height;
  }
}

}  // namespace
