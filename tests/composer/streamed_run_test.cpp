// Streamed runs: a run that holds one pass's rows at a time and writes them as each pass ends
// gives the file a run in memory saves, byte for byte for BMP and pixel for pixel for the
// other writers, with both comparators, every tile size and orientation, one pass or
// several with a shorter last one; it never holds the mosaic whole; and a run that cannot
// go on stops without leaving a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "composer/composition_run.h"
#include "imagefile/owned_picture.h"
#include "tests/composer/composer_fixture.h"
#include "tests/database/database_test_support.h"

namespace {

class StreamedRun : public ComposerTest {
 protected:
  // The statuses and the question as the fixture records them, but no copy of the mosaic
  // at every step: these mosaics are large.
  void SetUp() override {
    ComposerTest::SetUp();
    EngineEvents events;
    events.status = [](void*, const char* text) { Recorder::statuses.emplace_back(text); };
    events.askYesNo = [](void*, const char*, const char*) { return Recorder::answer; };
    installEngineEvents(events);
  }

  // A target of the given size with some detail everywhere.
  void makeDetailedTarget(int width, int height) {
    makeTarget(width, height, [](int x, int y) {
      return Rgb{(x * 7 + y * 3) % 256, (y * 11 + (x ^ y)) % 256, (255 - x * 2 + y) % 256};
    });
  }

  // Runs to the end with settings and seed, streamed or not, saving under name; the run's
  // pass count.
  int compose(const CompositionSettings& settings, std::uint32_t seed, bool streamed, const std::string& name) {
    copyText(texts_.resultName, sizeof texts_.resultName, dir_.file(name).c_str());
    generator_.seed(seed);
    RunInputs in = inputs(settings);
    in.streamed = streamed;
    EXPECT_EQ(run().start(in), StartResult::Started) << name;
    runToEnd();
    EXPECT_TRUE(run().ending().finished) << name;
    EXPECT_EQ(run().ending().save, SaveResult::Written) << name;
    EXPECT_EQ(run().mosaic() == nullptr, streamed) << "a streamed run holds no mosaic: " << name;
    const int passes = run().passCount;
    run().releasePictures();
    return passes;
  }

  // No temporary file is left beside the results.
  void expectOnlyFiles(const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
  }
};

CompositionSettings settingsFor(int sizeIndex, int orientation, bool fast, const char* scale) {
  CompositionSettings s = initialCompositionSettings();
  s.sizeIndex = sizeIndex;
  s.orientation = orientation;
  s.comparator = fast ? compareFast : compareAccurate;
  s.pictureScale = parseScale(scale);
  return s;
}

// Every tile size and orientation with both comparators: on a small mosaic (one pass) and
// on a wide one of three passes whose last pass is shorter than the others.
TEST_F(StreamedRun, WritesTheBmpBytesOfARunInMemory) {
  addColourfulMiniPics();
  struct Shape {
    const char* why;
    int targetWidth, targetHeight;
    const char* scale;
    bool severalPasses;
  } shapes[] = {
      {"one pass", 97, 83, "3.00", false},
      // 2137 to 2850 Small, 1068 to 1425 Normal or 534 to 712 Large cells across
      {"three passes, the last shorter", 1800, 20, "19", true},
  };
  std::uint32_t seed = 1;
  for (const Shape& shape : shapes) {
    makeDetailedTarget(shape.targetWidth, shape.targetHeight);
    for (int sizeIndex = 0; sizeIndex < 3; ++sizeIndex)
      for (int orientation = 0; orientation < 2; ++orientation)
        for (bool fast : {false, true}) {
          const CompositionSettings s = settingsFor(sizeIndex, orientation, fast, shape.scale);
          const std::string what = std::string(shape.why) + ", size " + std::to_string(sizeIndex) +
                                   (orientation ? " landscape" : " portrait") + (fast ? " fast" : " accurate");
          ++seed;
          const int passes = compose(s, seed, false, "memory.bmp");
          compose(s, seed, true, "streamed.bmp");
          if (shape.severalPasses) {
            EXPECT_GE(passes, 3) << what;
            EXPECT_NE(run().cellsDown % run().rowsPerPass, 0) << "the last pass is shorter: " << what;
          } else {
            EXPECT_EQ(passes, 1) << what;
          }
          const std::vector<unsigned char> memory = dir_.read("memory.bmp");
          ASSERT_GT(memory.size(), 54u) << what;
          EXPECT_TRUE(dir_.read("streamed.bmp") == memory) << what;
        }
  }
  expectOnlyFiles({"memory.bmp", "streamed.bmp", "target.bmp"});
}

// A pass count that divides the grid's rows evenly, and one row of cells a pass.
TEST_F(StreamedRun, PassesOfEqualRowsAndOfOneRowEach) {
  addColourfulMiniPics();
  struct Case {
    const char* why;
    int targetWidth, targetHeight, sizeIndex;
    const char* scale;
  } cases[] = {
      {"two equal passes", 1800, 17, 0, "20"},  // 2250 cells across, 14 rows a pass, 28 rows
      {"a row a pass", 1100, 4, 2, "64"},       // Large: 1100 cells across, 2048 / 1100 = 1
  };
  for (const Case& c : cases) {
    makeDetailedTarget(c.targetWidth, c.targetHeight);
    const CompositionSettings s = settingsFor(c.sizeIndex, 1, false, c.scale);
    compose(s, 5, false, "memory.bmp");
    const int passes = compose(s, 5, true, "streamed.bmp");
    if (c.sizeIndex == 2) {
      EXPECT_EQ(run().rowsPerPass, 1) << c.why;
    } else {
      EXPECT_EQ(run().cellsDown % run().rowsPerPass, 0) << c.why;
    }
    EXPECT_GE(passes, 2) << c.why;
    EXPECT_TRUE(dir_.read("streamed.bmp") == dir_.read("memory.bmp")) << c.why;
  }
}

// PNG, JPEG and TIFF, streamed band by band, hold the pixels the same writer saves from the
// whole mosaic: two passes, the second of one row.
TEST_F(StreamedRun, EveryWriterGetsTheSamePixels) {
  addColourfulMiniPics();
  makeDetailedTarget(1800, 9);
  for (bool fast : {false, true}) {
    const CompositionSettings s = settingsFor(0, 1, fast, "20");  // 2250 x 15 cells, 14 rows a pass
    for (const char* type : {"png", "jpg", "tif"}) {
      const std::string memoryName = std::string("memory.") + type, streamedName = std::string("streamed.") + type;
      compose(s, 9, false, memoryName);
      EXPECT_EQ(compose(s, 9, true, streamedName), 2);
      const OwnedPicture memory(loadPicture(dir_.file(memoryName).c_str()));
      const OwnedPicture streamed(loadPicture(dir_.file(streamedName).c_str()));
      ASSERT_NE(memory, nullptr) << type;
      ASSERT_NE(streamed, nullptr) << type;
      ASSERT_EQ(streamed->width, memory->width) << type;
      ASSERT_EQ(streamed->height, memory->height) << type;
      EXPECT_EQ(std::memcmp(streamed->pixels, memory->pixels, std::size_t{4} * memory->width * memory->height), 0)
          << type << (fast ? " fast" : " accurate");
    }
  }
}

// The largest picture a streamed run asks for is one pass's rows of the mosaic, far below
// the mosaic; the run in memory asks for the whole.
TEST_F(StreamedRun, HoldsOnePassAtATime) {
  addColourfulMiniPics();
  makeDetailedTarget(1800, 20);
  const CompositionSettings s = settingsFor(0, 1, false, "20");
  CountingAllocator::largest = 0;
  compose(s, 3, true, "streamed.bmp");
  const std::size_t mosaicBytes = std::size_t{16} * 2250 * 12 * 33 * 4;
  const std::size_t passBytes = std::size_t{16} * 2250 * 12 * run().rowsPerPass * 4;
  EXPECT_EQ(CountingAllocator::largest, passBytes);
  CountingAllocator::largest = 0;
  compose(s, 3, false, "memory.bmp");
  EXPECT_EQ(CountingAllocator::largest, mosaicBytes);
}

// When the next pass's rows cannot be made, or the result file cannot be begun, the run
// stops (or never starts) with the reason on the status line and no file under the name or
// beside it.
TEST_F(StreamedRun, StopsCleanlyWhenAPassCannotBeMade) {
  addColourfulMiniPics();
  makeDetailedTarget(1800, 20);
  const CompositionSettings s = settingsFor(0, 1, false, "20");
  copyText(texts_.resultName, sizeof texts_.resultName, dir_.file("streamed.bmp").c_str());
  RunInputs in = inputs(s);
  in.streamed = true;
  ASSERT_EQ(run().start(in), StartResult::Started);
  while (run().active() && !(run().passIndex == 0 && run().currentMiniPic->next == nullptr)) compositionStep();
  CountingAllocator::failAfter = 0;  // the next picture, the second pass's rows, fails
  const StepResult last = compositionStep();
  CountingAllocator::failAfter = -1;
  EXPECT_TRUE(last.ended);
  EXPECT_FALSE(compositionActive());
  EXPECT_TRUE(run().ending().stopped);
  EXPECT_FALSE(run().ending().finished);
  EXPECT_EQ(run().ending().save, SaveResult::Failed);
  EXPECT_EQ(Recorder::statuses.back(), "Not enough memory for pass 2 / 3");
  run().releasePictures();
  expectOnlyFiles({"target.bmp"});

  // A type that cannot hold the mosaic: JPEG has at most 65500 pixels a side.
  copyText(texts_.resultName, sizeof texts_.resultName, dir_.file("wide.jpg").c_str());
  in = inputs(settingsFor(0, 1, false, "40"));  // 4500 cells of 16 pixels across
  in.streamed = true;
  EXPECT_EQ(run().start(in), StartResult::ResultUnwritable);
  EXPECT_EQ(Recorder::statuses.back(), "Could not save result: " + dir_.file("wide.jpg"));
  EXPECT_FALSE(compositionActive());
  expectOnlyFiles({"target.bmp"});
}

// With nothing to try, the question's yes saves the scaled target under "QLTR_" and the
// target's name, made again band by band: the bytes a run in memory saves.
TEST_F(StreamedRun, SavesTheScaledTargetWhenNothingCouldBeTried) {
  addMiniPic("wide.bmp", true, [](int, int x, int y) { return Rgb{x, y, 9}; });
  makeDetailedTarget(1800, 20);
  const CompositionSettings s = settingsFor(0, 0, false, "20");  // portrait: nothing to try
  Recorder::answer = true;
  WorkingDirectory cwd(dir_.path());  // the scaled target is saved beside the program
  for (bool streamed : {false, true}) {
    copyText(texts_.resultName, sizeof texts_.resultName, dir_.file("unused.bmp").c_str());
    RunInputs in = inputs(s);
    in.streamed = streamed;
    ASSERT_EQ(run().start(in), StartResult::Started);
    runToEnd();
    EXPECT_TRUE(run().ending().nothingTried);
    EXPECT_EQ(run().ending().save, SaveResult::Written);
    EXPECT_EQ(Recorder::statuses.back(), "Finished! Scaled version saved...");
    run().releasePictures();
    std::filesystem::rename(dir_.file("QLTR_target.bmp"), dir_.file(streamed ? "streamed.bmp" : "memory.bmp"));
  }
  EXPECT_TRUE(dir_.read("streamed.bmp") == dir_.read("memory.bmp"));
  expectOnlyFiles({"memory.bmp", "streamed.bmp", "target.bmp"});
}

}  // namespace
