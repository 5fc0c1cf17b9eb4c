// loadPicture and savePicture through real files: the choice of codec by the last three
// characters, the empty file left for a type without a writer, and the save that goes to a
// temporary name and is renamed into place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/imagefile/bmp_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override { CountingAllocator::install(); }
  void TearDown() override { EXPECT_EQ(CountingAllocator::live, 0) << "blocks left allocated"; }

  // A 3 x 2 picture with distinct colours; byte 3 zero, as the reader gives it.
  static PixelImage* sample() {
    PixelImage* picture = newPicture(3, 2);
    for (int i = 0; i < 24; ++i) picture->pixels[i] = i % 4 == 3 ? 0 : static_cast<std::uint8_t>(10 * i + 5);
    return picture;
  }

  static std::vector<std::string> entries(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    return names;
  }

  TempDir dir;
};

TEST_F(PictureFiles, BmpRoundTripThroughAFile) {
  PixelImage* picture = sample();
  ASSERT_EQ(savePicture(picture, dir.file("out.BMP").c_str()), SaveResult::Written);
  PixelImage* back = loadPicture(dir.file("out.BMP").c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->height, 2);
  EXPECT_EQ(0, std::memcmp(back->pixels, picture->pixels, 24));
  EXPECT_EQ(dir.read("out.BMP").size(), 78u);
  freePicture(back);
  freePicture(picture);
}

TEST_F(PictureFiles, ReaderIsChosenByTheLastThreeCharacters) {
  PixelImage* picture = sample();
  std::FILE* file = std::fopen(dir.file("bytes").c_str(), "wb");
  ASSERT_TRUE(writeBmp(file, picture));
  std::fclose(file);
  const std::vector<unsigned char> bmp = dir.read("bytes");
  freePicture(picture);

  struct Case {
    std::string name;
    bool loads;
  } cases[] = {
      {"scanbmp", true},                                // no dot needed
      {"Picture.bMp", true},                            // any letter case
      {"picture.bmpx", false},                          // the last three are m, p, x
      {"picture.png", false},                           // known, never read
      {"picture.tga", false},  {"picture.txt", false},  // unknown
      {"mp", false},                                    // fewer than three characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write(c.name, bmp);
    PixelImage* loaded = loadPicture(dir.file(c.name).c_str());
    EXPECT_EQ(loaded != nullptr, c.loads);
    freePicture(loaded);
  }
  EXPECT_EQ(loadPicture(dir.file("missing.bmp").c_str()), nullptr);
}

TEST_F(PictureFiles, FailedLoadLeavesNothingAllocated) {
  dir.write("broken.bmp", std::string("BM not really a bitmap"));
  EXPECT_EQ(loadPicture(dir.file("broken.bmp").c_str()), nullptr);
  dir.write("empty.bmp", std::string());
  EXPECT_EQ(loadPicture(dir.file("empty.bmp").c_str()), nullptr);
}

// A save to a type without a writer creates, empties and replaces nothing: the name may be
// the very photo the mosaic was made of.
TEST_F(PictureFiles, TypeWithoutWriterTouchesNoFile) {
  PixelImage* picture = sample();
  for (const char* name : {"photo.gif", "out.txt", "scan.pcx", "old.webp", "phone.heic"}) {
    SCOPED_TRACE(name);
    dir.write(name, std::string("the user's photo"));
    EXPECT_EQ(savePicture(picture, dir.file(name).c_str()), SaveResult::NoWriter);
    const std::vector<unsigned char> kept = dir.read(name);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "the user's photo");
  }
  EXPECT_EQ(savePicture(picture, dir.file("new.gif").c_str()), SaveResult::NoWriter);
  EXPECT_FALSE(dir.exists("new.gif"));
  EXPECT_EQ(entries(dir).size(), 5u) << "no temporary file either";
  freePicture(picture);
}

TEST_F(PictureFiles, SaveReplacesAnOlderFileAndLeavesNoTemporary) {
  dir.write("out.bmp", std::string("older content"));
  PixelImage* picture = sample();
  ASSERT_EQ(savePicture(picture, dir.file("out.bmp").c_str()), SaveResult::Written);
  EXPECT_EQ(dir.read("out.bmp").size(), 78u);
  EXPECT_EQ(entries(dir), std::vector<std::string>{"out.bmp"});
  // The renamed file has the permissions a plain create gives, not a temporary file's.
  const mode_t mask = umask(0);
  umask(mask);
  const auto permissions = std::filesystem::status(dir.file("out.bmp")).permissions();
  EXPECT_EQ(static_cast<mode_t>(permissions), 0666 & ~mask);
  freePicture(picture);
}

TEST_F(PictureFiles, FailedSaveKeepsTheOlderFile) {
  dir.write("out.bmp", std::string("older content"));
  PixelImage refused{-1, 1, nullptr};  // the writer refuses it
  EXPECT_EQ(savePicture(&refused, dir.file("out.bmp").c_str()), SaveResult::Failed);
  const std::vector<unsigned char> kept = dir.read("out.bmp");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "older content");
  EXPECT_EQ(entries(dir), std::vector<std::string>{"out.bmp"});

  EXPECT_EQ(savePicture(&refused, dir.file("no-such-folder/out.bmp").c_str()), SaveResult::Failed);
}

// A save replaces the real file behind a link and keeps the link, keeps an older file's
// permissions, takes the longest name a folder allows (its temporary name is short), and
// refuses at once a name that is not a regular file.
TEST_F(PictureFiles, SaveFollowsLinksKeepsPermissionsAndTakesAnyName) {
  PixelImage* picture = sample();
  std::filesystem::create_directory(dir.file("real"));
  dir.write("real/target.bmp", std::string("older content"));
  std::filesystem::create_symlink("real/target.bmp", dir.file("link.bmp"));
  ASSERT_EQ(savePicture(picture, dir.file("link.bmp").c_str()), SaveResult::Written);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.bmp")));
  EXPECT_EQ(dir.read("real/target.bmp").size(), 78u);

  dir.write("private.bmp", std::string("older content"));
  chmod(dir.file("private.bmp").c_str(), 0600);
  ASSERT_EQ(savePicture(picture, dir.file("private.bmp").c_str()), SaveResult::Written);
  EXPECT_EQ(static_cast<mode_t>(std::filesystem::status(dir.file("private.bmp")).permissions()), 0600u);

  const std::string longest = std::string(251, 'n') + ".bmp";  // 255 characters
  ASSERT_EQ(savePicture(picture, dir.file(longest).c_str()), SaveResult::Written);
  EXPECT_EQ(dir.read(longest).size(), 78u);

  ASSERT_EQ(mkfifo(dir.file("pipe.bmp").c_str(), 0644), 0);
  EXPECT_EQ(savePicture(picture, dir.file("pipe.bmp").c_str()), SaveResult::Failed);
  EXPECT_TRUE(std::filesystem::is_fifo(dir.file("pipe.bmp")));
  std::vector<std::string> names = entries(dir);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.bmp", longest, "pipe.bmp", "private.bmp", "real"}))
      << "no temporary file is left";
  freePicture(picture);
}

TEST_F(PictureFiles, FreePictureOfNothingOrOfARecordWithoutPixels) {
  freePicture(nullptr);
  auto* record = static_cast<PixelImage*>(hookAllocate(sizeof(PixelImage)));
  *record = PixelImage{};
  freePicture(record);
}

}  // namespace
