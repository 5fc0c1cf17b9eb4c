// writeBmp: the exact bytes of the 24-bit file, and what it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/worker_pool.h"
#include "imagefile/codecs.h"
#include "tests/imagefile/bmp_fixture.h"

namespace {

// What writeBmp puts into a file, and whether it reported success.
struct Written {
  bool ok = false;
  Bytes bytes;
};

// What write puts into a temporary file, and what it returned.
Written writtenBy(const std::function<bool(std::FILE*)>& write) {
  Written w;
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return w;
  }
  w.ok = write(file);
  std::fflush(file);
  std::rewind(file);
  int c;
  while ((c = std::fgetc(file)) != EOF) w.bytes.push_back(static_cast<std::uint8_t>(c));
  std::fclose(file);
  return w;
}

Written writeToMemory(const PixelImage& picture) {
  return writtenBy([&](std::FILE* file) { return writeBmp(file, &picture); });
}

// A picture whose every byte differs from its neighbours, byte 3 included (it is not written).
PixelImage* patterned(std::int32_t width, std::int32_t height) {
  PixelImage* picture = newPicture(width, height);
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height * 4; ++i)
    picture->pixels[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return picture;
}

std::uint32_t u32At(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

TEST(BmpWriter, ThreeByTwoPictureGivesTheExactFile) {
  CountingAllocator::install();
  PixelImage* picture = newPicture(3, 2);
  const std::uint8_t top[] = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99};
  const std::uint8_t bottom[] = {11, 12, 13, 99, 14, 15, 16, 99, 17, 18, 19, 99};
  std::memcpy(picture->pixels, top, 12);
  std::memcpy(picture->pixels + 12, bottom, 12);

  Bytes expected = {'B', 'M'};
  putU32(expected, 78);  // 54 + 2 rows of 9 bytes and 3 padding bytes
  putU32(expected, 0);
  putU32(expected, 54);
  putU32(expected, 40);
  putU32(expected, 3);
  putU32(expected, 2);
  putU16(expected, 1);
  putU16(expected, 24);
  for (int i = 0; i < 6; ++i) putU32(expected, 0);
  append(expected, {11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0});  // bottom row first
  append(expected, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0});

  const Written w = writeToMemory(*picture);
  EXPECT_TRUE(w.ok);
  EXPECT_EQ(w.bytes, expected);
  freePicture(picture);
  EXPECT_EQ(CountingAllocator::live, 0);
}

TEST(BmpWriter, RowPaddingAndFileSizeForEachWidthAndReadsBack) {
  for (std::int32_t width : {1, 2, 3, 4, 5, 8, 13}) {
    for (std::int32_t height : {1, 3}) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
      CountingAllocator::install();
      PixelImage* picture = patterned(width, height);
      const Written w = writeToMemory(*picture);
      ASSERT_TRUE(w.ok);
      const std::size_t rowLength = 3 * width + width % 4;
      ASSERT_EQ(w.bytes.size(), 54 + height * rowLength);
      EXPECT_EQ(rowLength % 4, 0u);
      EXPECT_EQ(u32At(w.bytes, 2), w.bytes.size());
      EXPECT_EQ(u32At(w.bytes, 18), static_cast<std::uint32_t>(width));
      EXPECT_EQ(u32At(w.bytes, 22), static_cast<std::uint32_t>(height));
      for (std::int32_t r = 0; r < height; ++r)
        for (std::size_t p = 3 * width; p < rowLength; ++p)
          EXPECT_EQ(w.bytes[54 + r * rowLength + p], 0) << "padding of stored row " << r;

      // Read back: the same colours, and byte 3 zero.
      const Decoded d = decodeBmp(w.bytes);
      ASSERT_TRUE(d.ok);
      ASSERT_EQ(d.pixels.size(), static_cast<std::size_t>(width) * height);
      for (std::size_t i = 0; i < d.pixels.size(); ++i) {
        const std::uint8_t* p = picture->pixels + 4 * i;
        EXPECT_EQ(d.pixels[i], bgr(p[2], p[1], p[0])) << "pixel " << i;
      }
      freePicture(picture);
    }
  }
}

TEST(BmpWriter, EmptyPictureIsOnlyTheHeader) {
  PixelImage empty;  // 0 x 0, no pixels
  const Written w = writeToMemory(empty);
  EXPECT_TRUE(w.ok);
  ASSERT_EQ(w.bytes.size(), 54u);
  EXPECT_EQ(u32At(w.bytes, 2), 54u);
}

TEST(BmpWriter, RefusesPicturesItCannotDescribe) {
  std::uint8_t pixel[4] = {1, 2, 3, 4};
  struct Case {
    std::string why;
    PixelImage picture;
  } cases[] = {
      {"negative width", {-1, 1, pixel}},
      {"negative height", {1, -1, pixel}},
      {"no pixel array", {2, 2, nullptr}},
      // Its file would be larger than the 32-bit size field can say; the pixels are not
      // touched because the size is refused first.
      {"file beyond 4 GiB", {1 << 18, 1 << 13, pixel}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Written w = writeToMemory(c.picture);
    EXPECT_FALSE(w.ok);
    EXPECT_TRUE(w.bytes.empty());
  }
}

// What an encoder on a pool of threads writes for picture, given in bands of bandRows rows.
Written writeOnPool(const PixelImage& picture, WorkerPool* pool, std::int32_t bandRows) {
  return writtenBy([&](std::FILE* file) {
    SaveOptions options;
    options.pool = pool;
    std::unique_ptr<PictureEncoder> encoder = newBmpEncoder(file, options);
    bool ok = encoder->begin(picture.width, picture.height);
    for (std::int32_t y = 0; ok && y < picture.height; y += bandRows) {
      const std::int32_t rows = std::min(bandRows, picture.height - y);
      ok = encoder->writeRows(picture.pixels + static_cast<std::size_t>(y) * picture.width * 4, rows);
    }
    return ok && encoder->finish();
  });
}

// Large bands are packed and written run by run on the pool's threads, each run at its
// place in the file: the same bytes as one thread writes, whole or in bands, for widths
// with and without padding and heights that end in a short run.
TEST(BmpWriter, APoolWritesTheSameBytes) {
  CountingAllocator::install();
  WorkerPool pool(6);
  const struct {
    std::int32_t width, height, bandRows;
  } cases[] = {{1920, 1440, 1440}, {1001, 2000, 2000}, {1001, 2000, 700}, {640, 2731, 2731}, {1920, 800, 799}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " in bands of " +
                 std::to_string(c.bandRows));
    PixelImage* picture = patterned(c.width, c.height);
    ASSERT_NE(picture, nullptr);
    const Written one = writeToMemory(*picture);
    const Written many = writeOnPool(*picture, &pool, c.bandRows);
    ASSERT_TRUE(one.ok);
    EXPECT_TRUE(many.ok);
    EXPECT_TRUE(many.bytes == one.bytes);
    freePicture(picture);
  }
}

// A write the file refuses is reported, from the pool's threads as from the calling one:
// a pipe takes the header but no write at a place.
TEST(BmpWriter, APoolReportsAFailedWrite) {
  CountingAllocator::install();
  WorkerPool pool(4);
  PixelImage* picture = patterned(1920, 1440);
  ASSERT_NE(picture, nullptr);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::FILE* file = fdopen(ends[1], "wb");
  ASSERT_NE(file, nullptr);
  SaveOptions options;
  options.pool = &pool;
  std::unique_ptr<PictureEncoder> encoder = newBmpEncoder(file, options);
  ASSERT_TRUE(encoder->begin(picture->width, picture->height));
  errno = 0;
  EXPECT_FALSE(encoder->writeRows(picture->pixels, picture->height));
  EXPECT_EQ(errno, ESPIPE);
  encoder.reset();
  std::fclose(file);
  close(ends[0]);
  freePicture(picture);
}

}  // namespace
