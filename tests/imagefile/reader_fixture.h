// What the readers' tests share: a reader run over a file with counting hooks, its picture
// copied out and nothing left allocated once its pixels are released; and the fixture of
// the tests of one reader, which holds the picture last read and checks the same at the end,
// with a file read under allocations that fail and a file loaded by its name's type; and
// the draws of the mutation tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "imagefile/codecs.h"
#include "imagefile/pixel_image.h"
#include "tests/builders/picture_builders.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/temp_dir.h"

// A picture a reader made, copied out of the hooks' memory.
struct DecodedPicture {
  bool ok = false;
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // blue, green, red and alpha of each pixel, top row first
};

inline DecodedPicture decodeWith(PictureReader reader, const Bytes& file) {
  CountingAllocator::install();
  DecodedPicture d;
  PixelImage picture;
  d.ok = reader(file.data(), file.size(), &picture);
  if (d.ok) {
    d.width = picture.width;
    d.height = picture.height;
    d.pixels.assign(picture.pixels, picture.pixels + static_cast<std::size_t>(picture.width) * picture.height * 4);
    hookRelease(picture.pixels);
  }
  EXPECT_EQ(CountingAllocator::live, 0) << "blocks left allocated";
  return d;
}

// The draws that mutate a good file into hostile ones: a small linear congruential
// generator, the same rounds on every machine.
class MutationDraws {
 public:
  explicit MutationDraws(std::uint32_t seed) : state_(seed) {}
  std::uint32_t operator()() {
    state_ = state_ * 1103515245u + 12345u;
    return state_ >> 8;
  }

 private:
  std::uint32_t state_;
};

template <PictureReader reader>
class OneReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { CountingAllocator::install(); }
  void TearDown() override {
    if (picture.pixels != nullptr) hookRelease(picture.pixels);
    EXPECT_EQ(CountingAllocator::live, 0) << "the reader left memory behind";
  }
  // Reads the file into picture, releasing the one read before.
  bool read(const Bytes& file) {
    if (picture.pixels != nullptr) hookRelease(picture.pixels);
    picture = PixelImage{};
    return reader(file.data(), file.size(), &picture);
  }
  // With each number of allocations let through before one fails, the read fails and leaves
  // nothing allocated; with none failing it reads.
  void expectFailedAllocationsReleaseEverything(const Bytes& file, std::initializer_list<long> successes) {
    for (long s : successes) {
      CountingAllocator::failAfter = s;
      EXPECT_FALSE(read(file)) << s;
      EXPECT_EQ(CountingAllocator::live, 0);
    }
    CountingAllocator::failAfter = -1;
    EXPECT_TRUE(read(file));
  }
  // The file saved as name in a folder of its own and loaded through the codec table, which
  // picks the reader by the name's type.
  static PixelImage* loadedAs(const Bytes& file, const std::string& name) {
    TempDir dir;
    dir.write(name, std::vector<unsigned char>(file.begin(), file.end()));
    return loadPicture(dir.file(name).c_str());
  }
  PixelImage picture;
};
