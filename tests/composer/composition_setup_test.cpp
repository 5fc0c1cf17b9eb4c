// The start sequence: grid, pictures, tables, pass plan, status texts and failures, and the
// settings the run keeps from its start.
#include <gtest/gtest.h>

#include "composer/composition_run.h"
#include "tests/composer/composer_fixture.h"

namespace {

TEST(PassPlan, RowsPerPassAndPassCount) {
  struct Case {
    int sizeIndex;
    std::int32_t across, down, rowsPerPass, passCount;
  } cases[] = {
      {0, 6, 6, 5461, 1},    {0, 100, 700, 327, 3},  // rows 0-326, 327-653, 654-699
      {0, 100, 654, 327, 2}, {1, 8192, 3, 1, 3},
      {1, 8193, 3, 1, 3},    {2, 3000, 17, 1, 17},  // 2048 / 3000 is 0: one row a pass
      {2, 2048, 5, 1, 5},    {2, 1, 2049, 2048, 2},
  };
  for (const Case& c : cases) {
    const PassPlan plan = planPasses(c.sizeIndex, c.across, c.down);
    EXPECT_EQ(plan.rowsPerPass, c.rowsPerPass) << c.across << " x " << c.down;
    EXPECT_EQ(plan.passCount, c.passCount) << c.across << " x " << c.down;
  }
}

CompositionSettings landscapeSmall(const char* scale) {
  CompositionSettings s = initialCompositionSettings();
  s.pictureScale = parseScale(scale);
  s.orientation = 1;
  return s;
}

Rgb gradient(int x, int y) { return Rgb{(x * 7) % 256, (y * 5) % 256, (x + y) % 256}; }

using CompositionSetup = ComposerTest;

TEST_F(CompositionSetup, GridPicturesAndPlanOfA100By75Target) {
  struct Case {
    const char* scale;
    std::int32_t across, down, width, height;
  } cases[] = {{"1.0", 6, 6, 96, 72}, {"3.00", 18, 18, 288, 216}, {"0.2", 1, 1, 16, 12}};
  makeTarget(100, 75, gradient);
  addMiniPic("a.bmp", true, [](int, int, int) { return Rgb{1, 2, 3}; });
  std::int32_t rowsPerPass = 0;
  for (const Case& c : cases) {
    Recorder::statuses.clear();
    ASSERT_EQ(startComposition(landscapeSmall(c.scale)), StartResult::Started) << c.scale;
    const CompositionRun& run = this->run();
    EXPECT_EQ(run.tileWidth, 16);
    EXPECT_EQ(run.tileHeight, 12);
    EXPECT_EQ(run.cellsAcross, c.across);
    EXPECT_EQ(run.cellsDown, c.down);
    ASSERT_NE(run.outputPicture, nullptr);
    EXPECT_EQ(run.outputPicture->width, c.width);
    EXPECT_EQ(run.outputPicture->height, c.height);
    EXPECT_EQ(run.quickTarget->width, c.width / 4);
    EXPECT_EQ(run.quickTarget->height, c.height / 4);
    EXPECT_EQ(run.passCount, 1);
    EXPECT_EQ(run.passIndex, 0);
    EXPECT_EQ(run.currentMiniPic, database_->head);
    EXPECT_EQ(Recorder::current, run.mosaic()) << "the mosaic is shown";
    EXPECT_EQ(Recorder::statuses,
              (std::vector<std::string>{"Loading: target.bmp", "Rescaling and storing quick-info...", "Drawing..."}));
    rowsPerPass = run.rowsPerPass;
    // Abandon the run the way a closing window does; the next start begins afresh.
    run_.reset();
  }
  EXPECT_EQ(rowsPerPass, 32768);  // the last case: one cell across
}

TEST_F(CompositionSetup, TileSizesAndLevelsFollowSizeAndOrientation) {
  struct Case {
    int sizeIndex, orientation, tileWidth, tileHeight, tileLevel, quickLevel;
  } cases[] = {{0, 1, 16, 12, 2, 4}, {0, 0, 12, 16, 2, 4}, {1, 1, 32, 24, 1, 3},
               {1, 0, 24, 32, 1, 3}, {2, 1, 64, 48, 0, 2}, {2, 0, 48, 64, 0, 2}};
  makeTarget(200, 200, gradient);
  addMiniPic("a.bmp", false, [](int, int, int) { return Rgb{1, 2, 3}; });
  for (const Case& c : cases) {
    CompositionSettings s = initialCompositionSettings();
    s.pictureScale = 1;
    s.sizeIndex = c.sizeIndex;
    s.orientation = c.orientation;
    ASSERT_EQ(startComposition(s), StartResult::Started);
    const CompositionRun& run = this->run();
    EXPECT_EQ(run.tileWidth, c.tileWidth);
    EXPECT_EQ(run.tileHeight, c.tileHeight);
    EXPECT_EQ(run.tileLevel, c.tileLevel);
    EXPECT_EQ(run.quickLevel, c.quickLevel);
    EXPECT_EQ(run.cellsAcross, 200 / c.tileWidth);
    EXPECT_EQ(run.cellsDown, 200 / c.tileHeight);
    const std::int32_t start = c.tileWidth * c.tileHeight * 65536;
    for (std::int32_t i = 0; i < run.cellsAcross * run.cellsDown; ++i)
      ASSERT_EQ(run.bestScores[i], start) << "cell " << i;
    if (c.sizeIndex == 1) {
      EXPECT_EQ(start, 50331648);
    }
    run_.reset();
  }
}

TEST_F(CompositionSetup, CellAveragesAreRedGreenBlueMeans) {
  makeTarget(48, 48, [](int, int) { return Rgb{10, 20, 30}; });
  addMiniPic("a.bmp", false, [](int, int, int) { return Rgb{1, 2, 3}; });
  CompositionSettings s = initialCompositionSettings();
  s.pictureScale = 1;
  ASSERT_EQ(startComposition(s), StartResult::Started);
  const CompositionRun& run = this->run();
  ASSERT_EQ(run.cellsAcross, 4);
  ASSERT_EQ(run.cellsDown, 3);
  // The resampler blends the last quick-info column and row with black; every other cell
  // sees only (10, 20, 30).
  for (int cy = 0; cy < 2; ++cy)
    for (int cx = 0; cx < 3; ++cx) {
      const float* a = run.cellAverages.get() + (cy * 4 + cx) * 3;
      EXPECT_EQ(a[0], 10.0f);
      EXPECT_EQ(a[1], 20.0f);
      EXPECT_EQ(a[2], 30.0f);
    }
  EXPECT_LT(run.cellAverages[(2 * 4 + 3) * 3], 10.0f);
}

// Each cell's means come from its own quarter-size pixels: a target whose columns of cells
// differ in colour gives averages that follow the columns, row-major.
TEST_F(CompositionSetup, CellAveragesAreRowMajorOverTheirOwnPixels) {
  // Portrait Small at scale 1: cells of 12 x 16 output pixels, 3 x 4 quick-info pixels.
  makeTarget(36, 32, [](int x, int y) { return Rgb{x < 12 ? 0 : x < 24 ? 120 : 240, y < 16 ? 0 : 60, 5}; });
  addMiniPic("a.bmp", false, [](int, int, int) { return Rgb{1, 2, 3}; });
  CompositionSettings s = initialCompositionSettings();
  s.pictureScale = 1;
  ASSERT_EQ(startComposition(s), StartResult::Started);
  const CompositionRun& run = this->run();
  ASSERT_EQ(run.cellsAcross, 3);
  ASSERT_EQ(run.cellsDown, 2);
  const PixelImage& quick = *run.quickTarget;
  const float q = static_cast<float>(1.0 / 12);
  for (int cy = 0; cy < 2; ++cy)
    for (int cx = 0; cx < 3; ++cx) {
      int sum[3] = {0, 0, 0};
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) {
          const Rgb c = pixelAt(quick, cx * 3 + x, cy * 4 + y);
          sum[0] += c.r;
          sum[1] += c.g;
          sum[2] += c.b;
        }
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(run.cellAverages[(cy * 3 + cx) * 3 + k], static_cast<float>(sum[k] * static_cast<double>(q)));
    }
  // The columns are told apart: red rises from left to right, green from top to bottom.
  EXPECT_LT(run.cellAverages[0], run.cellAverages[3]);
  EXPECT_LT(run.cellAverages[3], run.cellAverages[6]);
  EXPECT_LT(run.cellAverages[1], run.cellAverages[9 + 1]);
}

TEST_F(CompositionSetup, ClicksThatDoNothing) {
  addMiniPic("a.bmp", false, [](int, int, int) { return Rgb{1, 2, 3}; });
  EXPECT_EQ(startComposition(initialCompositionSettings()), StartResult::Ignored);  // no target
  makeTarget(40, 40, gradient);
  RunInputs noDatabase = inputs(initialCompositionSettings());
  noDatabase.database = nullptr;
  EXPECT_EQ(run().start(noDatabase), StartResult::Ignored);
  RunInputs noGenerator = inputs(initialCompositionSettings());
  noGenerator.generator = nullptr;
  EXPECT_EQ(run().start(noGenerator), StartResult::Ignored);
  CompositionSettings badSize = initialCompositionSettings();
  badSize.sizeIndex = 3;
  EXPECT_EQ(startComposition(badSize), StartResult::Ignored);
  EXPECT_TRUE(Recorder::statuses.empty());
  EXPECT_FALSE(compositionActive());
}

// A start that fails leaves what was on show: here the scaled target of a start on an empty
// database, which the run keeps until a new mosaic replaces it.
TEST_F(CompositionSetup, FailuresKeepThePreviousPicture) {
  makeTarget(40, 40, gradient);
  ASSERT_EQ(startComposition(initialCompositionSettings()), StartResult::EmptyDatabase);
  const PixelImage* shown = Recorder::current;
  ASSERT_NE(shown, nullptr);
  const Snapshot before = snapshotOf(shown);
  addMiniPic("a.bmp", false, [](int, int, int) { return Rgb{1, 2, 3}; });
  Recorder::statuses.clear();

  copyText(texts_.targetPath, 512, dir_.file("missing.bmp").c_str());
  copyText(texts_.targetName, 512, "missing.bmp");
  EXPECT_EQ(startComposition(initialCompositionSettings()), StartResult::TargetUnreadable);
  EXPECT_EQ(Recorder::statuses, std::vector<std::string>{"Loading: missing.bmp"});

  makeTarget(40, 40, gradient);
  struct Case {
    const char* scale;
    StartResult result;
    const char* status;
  } cases[] = {
      {"100000", StartResult::TooBig, "Too Big!"},  // 4 million pixels across
      {"inf", StartResult::TooBig, "Too Big!"},     {"nan", StartResult::TooBig, "Too Big!"},
      {"0.1", StartResult::TooSmall, "Too Small!"},  // 4 x 4 output pixels: no cell
      {"-3", StartResult::TooSmall, "Too Small!"},
  };
  for (const Case& c : cases) {
    Recorder::statuses.clear();
    CompositionSettings s = initialCompositionSettings();
    s.pictureScale = parseScale(c.scale);
    EXPECT_EQ(startComposition(s), c.result) << c.scale;
    EXPECT_EQ(Recorder::statuses,
              (std::vector<std::string>{"Loading: target.bmp", "Rescaling and storing quick-info...", c.status}))
        << c.scale;
    EXPECT_EQ(Recorder::current, shown) << c.scale;
    EXPECT_EQ(run().mosaic(), shown) << c.scale;
    EXPECT_EQ(snapshotOf(run().mosaic()), before) << c.scale;
    EXPECT_FALSE(compositionActive());
  }
}

// Within the caps but beyond memory: whichever allocation fails, the start ends as an
// unreadable target (while loading) or "Too Big!", and nothing is left behind.
TEST_F(CompositionSetup, OutOfMemoryIsTooBig) {
  makeTarget(40, 40, gradient);
  addMiniPic("a.bmp", false, [](int, int, int) { return Rgb{1, 2, 3}; });
  int tooBig = 0;
  for (long failAfter = 0;; ++failAfter) {
    ASSERT_LT(failAfter, 100);
    CountingAllocator::failAfter = failAfter;
    Recorder::statuses.clear();
    const StartResult result = startComposition(initialCompositionSettings());
    CountingAllocator::failAfter = -1;
    if (result == StartResult::Started) break;
    EXPECT_EQ(CountingAllocator::live, 0) << failAfter;
    if (result == StartResult::TooBig) {
      ++tooBig;
      EXPECT_EQ(Recorder::statuses.back(), "Too Big!");
    } else {
      EXPECT_EQ(result, StartResult::TargetUnreadable) << failAfter;
    }
  }
  EXPECT_GE(tooBig, 2) << "the quick-info and the mosaic can each fail";
}

TEST_F(CompositionSetup, EmptyDatabaseShowsTheScaledTargetAndStartsNoRun) {
  makeTarget(40, 40, gradient);
  EXPECT_EQ(startComposition(initialCompositionSettings()), StartResult::EmptyDatabase);
  EXPECT_FALSE(compositionActive());
  ASSERT_NE(Recorder::current, nullptr);
  EXPECT_EQ(Recorder::current->width, 120);   // 40 x 3 / 12 = 10 cells of 12
  EXPECT_EQ(Recorder::current->height, 112);  // 40 x 3 / 16 = 7 cells of 16
  EXPECT_EQ(Recorder::statuses.back(), "Drawing...");
  EXPECT_EQ(Recorder::shownFromTop, 1);
  EXPECT_EQ(run().quickTarget, nullptr);
}

// The run keeps its own copy of the settings: what the caller's record says afterwards
// (here: every mode off) does not reach the run.
TEST_F(CompositionSetup, SettingsAreThoseOfTheStart) {
  makeTarget(24, 32, gradient);
  addMiniPic("a.bmp", false, [](int, int x, int y) { return Rgb{100 + x, 50 + y, 25}; });
  CompositionSettings s = initialCompositionSettings();
  s.pictureScale = parseScale("1");
  ASSERT_EQ(startComposition(s), StartResult::Started);
  for (bool& on : s.modeEnabled) on = false;
  s.pictureScale = 0;
  runToEnd();
  EXPECT_FALSE(run().ending().nothingTried);
  EXPECT_EQ(run().attemptCount, 2 * 2 * 4) << "four cells, four modes, one MiniPic";
  EXPECT_TRUE(dir_.exists("QLTR_target.bmp"));
}

}  // namespace
