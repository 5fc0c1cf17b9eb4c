// The TIFF writer deflates its strips itself, on a pool's threads or on the caller's: the
// file is byte for byte the one libtiff writes from the rows alone, whatever the picture's
// size, the bands its rows come in and the threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "common/worker_pool.h"
#include "imagefile/picture_encoder.h"
#include "imagefile/pixel_image.h"
#include "imagefile/tiff_io.h"
#include "imagefile/tiff_writer.h"
#include "tests/builders/picture_builders.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes readBack(std::FILE* file) {
  std::fflush(file);
  std::fseek(file, 0, SEEK_END);
  Bytes bytes(static_cast<std::size_t>(std::ftell(file)));
  std::rewind(file);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  bytes.resize(got);
  std::fclose(file);
  return bytes;
}

// What libtiff writes given the rows one at a time, with the writer's tags.
Bytes libtiffsOwn(const PixelImage& picture, bool big) {
  std::FILE* file = std::tmpfile();
  TIFF* tiff = openTiffForWriting(file, big ? "w8" : "w");
  EXPECT_NE(tiff, nullptr);
  const auto width = static_cast<std::uint32_t>(picture.width);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(picture.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
  std::vector<std::uint8_t> row(width * 3);
  for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(picture.height); ++y) {
    pixelsToRgb(picture.pixels + static_cast<std::size_t>(y) * width * 4, width, row.data());
    EXPECT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
  }
  EXPECT_NE(TIFFWriteDirectory(tiff), 0);
  EXPECT_NE(TIFFFlush(tiff), 0);
  TIFFCleanup(tiff);
  return readBack(file);
}

// The writer's file, the rows given in bands of the heights of `bands` over and over (the
// whole picture at once when empty).
Bytes writersOwn(const PixelImage& picture, bool big, WorkerPool* pool, const std::vector<int>& bands) {
  std::FILE* file = std::tmpfile();
  {
    auto encoder = newTiffEncoder(file, big ? BigTiff::Always : BigTiff::WhenNeeded, pool);
    EXPECT_TRUE(encoder->begin(picture.width, picture.height));
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 4;
    for (int y = 0, k = 0; y < picture.height; ++k) {
      const int band = bands.empty() ? picture.height : std::min(bands[k % bands.size()], picture.height - y);
      EXPECT_TRUE(encoder->writeRows(picture.pixels + y * rowBytes, band));
      y += band;
    }
    EXPECT_TRUE(encoder->finish());
  }
  return readBack(file);
}

TEST(TiffStrips, DeflatedByTheWriterTheFileIsLibtiffsOwn) {
  WorkerPool pool(4);
  struct Size {
    int width, height;
  };
  // One row; one strip; a last strip of one row (which libtiff deflates its own way) or of a
  // few; more strips than a call deflates before it writes.
  const Size sizes[] = {{1, 1}, {40, 1}, {5, 17}, {23, 37}, {64, 16}, {200, 161}, {333, 250}, {90, 300}};
  const std::vector<int> bandings[] = {{}, {1, 5, 13, 18}, {16}, {156}};
  for (const Size& size : sizes) {
    PixelImage* picture = makeStructuredPicture(size.width, size.height, 7);
    for (const bool big : {false, true}) {
      const Bytes expected = libtiffsOwn(*picture, big);
      for (const std::vector<int>& bands : bandings)
        for (WorkerPool* on : {static_cast<WorkerPool*>(nullptr), &pool}) {
          SCOPED_TRACE(testing::Message()
                       << size.width << " x " << size.height << (big ? " BigTIFF" : "") << ", bands of "
                       << (bands.empty() ? 0 : bands[0]) << "..., " << (on != nullptr ? "pool" : "no pool"));
          EXPECT_EQ(writersOwn(*picture, big, on, bands), expected);
        }
    }
    freePicture(picture);
  }
}

// A disk that takes nothing: the save reports that it failed.
TEST(TiffStrips, AFailedWriteIsReported) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  WorkerPool pool(4);
  PixelImage* picture = makeStructuredPicture(300, 200, 2);
  {
    auto encoder = newTiffEncoder(full, BigTiff::WhenNeeded, &pool);
    const bool ok = encoder->begin(300, 200) && encoder->writeRows(picture->pixels, 200) && encoder->finish();
    EXPECT_FALSE(ok);
  }
  std::fclose(full);
  freePicture(picture);
}

TEST(TiffStrips, RowsPastThePictureOrMissingFail) {
  PixelImage* picture = makeStructuredPicture(9, 20, 1);
  std::FILE* file = std::tmpfile();
  {
    auto encoder = newTiffEncoder(file, BigTiff::WhenNeeded);
    ASSERT_TRUE(encoder->begin(9, 20));
    EXPECT_FALSE(encoder->writeRows(picture->pixels, 21));
    EXPECT_TRUE(encoder->writeRows(picture->pixels, 19));
    EXPECT_FALSE(encoder->finish());  // a row short
  }
  std::fclose(file);
  freePicture(picture);
}

}  // namespace
