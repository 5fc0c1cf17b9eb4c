// Files that are no pictures at all, and pictures whose decode would take far more memory
// than the readers' cap: each fails at once, without blocking and without a large
// allocation.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/checked_size.h"
#include "imagefile/codecs.h"
#include "imagefile/jpeg_decoder.h"
#include "tests/builders/picture_builders.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/temp_dir.h"

namespace {

// A FIFO would block an open for reading until a writer came; /dev/zero never ends; a
// folder has no bytes. Under picture names each is a failed load, at once.
TEST(PictureSafety, SpecialFilesUnderPictureNamesFailAtOnce) {
  CountingAllocator::install();
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("pipe.jpg").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", dir.file("zero.bmp").c_str()), 0);
  ASSERT_EQ(symlink("/dev/urandom", dir.file("random.png").c_str()), 0);
  ASSERT_EQ(mkdir(dir.file("folder.bmp").c_str(), 0700), 0);
  for (const char* name : {"pipe.jpg", "zero.bmp", "random.png", "folder.bmp"}) {
    EXPECT_EQ(loadPicture(dir.file(name).c_str()), nullptr) << name;
    EXPECT_EQ(CountingAllocator::largest, 0u) << name;
  }
  // A link to a regular picture file still reads.
  dir.write("real.bmp", detailedBmp(4, 3));
  ASSERT_EQ(symlink(dir.file("real.bmp").c_str(), dir.file("link.bmp").c_str()), 0);
  PixelImage* picture = loadPicture(dir.file("link.bmp").c_str());
  EXPECT_NE(picture, nullptr);
  freePicture(picture);
  EXPECT_EQ(CountingAllocator::live, 0);
}

// The two-byte height and width of a JPEG's start-of-frame marker set to 16384 x 16384.
Bytes claiming16384(Bytes file, std::uint8_t marker) {
  for (std::size_t i = 0; i + 8 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == marker) {
      file[i + 5] = 0x40, file[i + 6] = 0x00, file[i + 7] = 0x40, file[i + 8] = 0x00;
      break;
    }
  return file;
}

// A few hundred bytes of progressive JPEG claiming 16384 x 16384 would have libjpeg keep
// every block's coefficients (768 MB at 4:2:0) beside the gigabyte of pixels: refused from
// the header, before anything is allocated.
TEST(PictureSafety, ProgressiveJpegWhoseCoefficientsPassTheCapIsRefusedFromItsHeader) {
  CountingAllocator::install();
  JpegOptions progressive;
  progressive.progressive = true;
  std::vector<std::uint8_t> rgb(16 * 16 * 3, 128);
  const Bytes bomb = claiming16384(compressJpeg(rgb, 16, 16, 3, progressive), 0xC2);
  ASSERT_LT(bomb.size(), 2000u);
  JpegDecodeRequest request;
  request.size = kJpegDecodeRequestSize;
  EXPECT_EQ(decodeJpegFromMemory(bomb.data(), bomb.size(), &request, hookAllocate, hookRelease),
            JpegDecodeResult::NoMemory);
  PixelImage picture;
  EXPECT_FALSE(readJpeg(bomb.data(), bomb.size(), &picture));
  EXPECT_EQ(CountingAllocator::largest, 0u);
  EXPECT_EQ(CountingAllocator::live, 0);
  // The same claim in a baseline file needs no coefficient buffers and passes the header.
  EXPECT_TRUE(decodeFits(16384, 16384, 0));
}

// A 16384 x 16384 256-colour PCX holds a byte of samples a pixel beside the pixels: past the
// cap together, so refused before its sample buffer is allocated.
TEST(PictureSafety, PcxSamplesCountAgainstTheCapWithThePixels) {
  CountingAllocator::install();
  Bytes pcx(128, 0);
  pcx[0] = 0x0A;
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 8;
  pcx[8] = pcx[10] = 0xFF;  // Xmax = Ymax = 16383
  pcx[9] = pcx[11] = 0x3F;
  pcx[65] = 1;
  pcx[66] = 0x00;  // 16384 bytes a line
  pcx[67] = 0x40;
  // Enough runs to pass the check on the data's length, though not to fill the picture.
  for (int i = 0; i < 300000; ++i) pcx.insert(pcx.end(), {0xFF, 0x07});
  PixelImage picture;
  EXPECT_FALSE(readPcx(pcx.data(), pcx.size(), &picture));
  EXPECT_EQ(CountingAllocator::largest, 0u);
  // Half the size in each direction fits.
  EXPECT_TRUE(decodeFits(8192, 8192, std::size_t{8192} * 8192));
}

}  // namespace
