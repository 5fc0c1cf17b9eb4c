// The limits of a compose run as functions, on rooms made up for the test: the largest scale
// that fits does and the next hundredth does not, whatever limit applies; the disk and the
// memory are limits; and the progress line weighs a shorter last pass by its rows.
#include <gtest/gtest.h>

#include "cli/run_limits.h"
#include "cli/run_progress.h"

namespace {

CompositionSettings at(float scale) {
  CompositionSettings s = initialCompositionSettings();
  s.pictureScale = scale;
  return s;
}

TEST(RunLimits, TheLargestScaleThatFitsIsTheLine) {
  RunRoom roomy{std::uint64_t{1} << 50, std::uint64_t{1} << 50, 0};
  RunRoom smallDisk = roomy;
  smallDisk.disk = 50000000;  // 50 MB
  RunRoom smallMemory = roomy;
  smallMemory.memory = 40000000;  // 40 MB: a few passes' rows, far from the mosaic
  struct Case {
    const char* why;
    const char* result;
    RunRoom room;
    RunLimit limit;
  } cases[] = {
      {"a BMP file's 4 GB", "big.bmp", roomy, RunLimit::BmpSize},
      {"a JPEG picture's sides", "big.jpg", roomy, RunLimit::JpegSide},
      {"the disk", "big.png", smallDisk, RunLimit::Disk},
      {"the memory", "big.tif", smallMemory, RunLimit::Memory},
  };
  for (const Case& c : cases) {
    const RunFigures big = runFigures(800, 600, at(90), c.result, c.room, nullptr);
    EXPECT_EQ(firstLimit(big, c.room), c.limit) << c.why;
    const float fits = largestFittingScale(800, 600, at(90), c.result, c.room, nullptr);
    ASSERT_GT(fits, 0.1f) << c.why;
    EXPECT_EQ(firstLimit(runFigures(800, 600, at(fits), c.result, c.room, nullptr), c.room), RunLimit::None) << c.why;
    const float next = static_cast<float>(static_cast<double>(fits) + 0.01);
    EXPECT_NE(firstLimit(runFigures(800, 600, at(next), c.result, c.room, nullptr), c.room), RunLimit::None)
        << c.why << " at " << next;
  }
}

TEST(RunLimits, FiguresOfAPoster) {
  RunRoom room{std::uint64_t{1} << 34, std::uint64_t{1} << 40, 0};
  CompositionSettings s = at(50);
  s.orientation = 1;  // 16 x 12 tiles: 2500 x 2500 cells
  const RunFigures f = runFigures(800, 600, s, "poster.bmp", room, nullptr);
  EXPECT_EQ(f.grid.width(), 40000);
  EXPECT_EQ(f.grid.height(), 30000);
  EXPECT_EQ(f.grid.passCount, 193);
  EXPECT_EQ(f.fileBytes, 54u + 30000u * 120000u);
  EXPECT_FALSE(f.mosaicUnderCap) << "4.8 GB of pixels";
  EXPECT_FALSE(fitsInMemory(f, room));
  EXPECT_LT(f.streamedPeak, 200000000u) << "one pass's rows, not the mosaic";
  EXPECT_EQ(firstLimit(f, room), RunLimit::None) << "3.6 GB is a BMP file still";
  const RunFigures tiff = runFigures(800, 600, at(70), "poster.tif", room, nullptr);
  EXPECT_TRUE(tiff.bigTiff);
  EXPECT_EQ(firstLimit(tiff, room), RunLimit::None);
}

TEST(RunProgress, AShorterLastPassWeighsByItsRows) {
  RunProgress p;
  p.passCount = 3;
  p.miniPicsPerPass = 10;
  const PassShape shape{10, 25};  // passes of 10, 10 and 5 rows
  p.pass = 1;
  p.miniPic = 5;
  EXPECT_DOUBLE_EQ(workDone(p, shape), 5.0 / 25);
  p.pass = 3;
  p.miniPic = 10;
  EXPECT_DOUBLE_EQ(workDone(p, shape), 1.0);
  p.miniPic = 4;
  EXPECT_DOUBLE_EQ(workDone(p, shape), 22.0 / 25);
  EXPECT_DOUBLE_EQ(workDone(p, PassShape{}), (2 + 0.4) / 3) << "without the rows, passes weigh alike";
  p.placements = 1234;
  EXPECT_EQ(progressLine(p, shape, 3661),
            "pass 3 / 3, MiniPic 4 of 10, 1234 cells changed, 1:01:01 gone, about 0:08:19 left");
}

}  // namespace
