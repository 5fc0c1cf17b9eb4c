// The run as a library call: started with explicit inputs, each step telling what it did,
// and two runs in one process not touching each other.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/composer/composer_fixture.h"

namespace {

Rgb gradient(int x, int y) { return Rgb{(x * 9) % 256, (y * 7) % 256, (x * y) % 256}; }

LevelPainter patterned(Rgb base) {
  return [base](int level, int x, int y) {
    return Rgb{(base.r + x * 11 + level) % 256, (base.g + y * 13) % 256, (base.b + (x ^ y) * 5) % 256};
  };
}

using RunApi = ComposerTest;

// Every step names its MiniPic in list order, pass after pass; the rows it says it painted
// hold every pixel that changed; the placements add up; only the last step ends the run, and
// the progress after each step says where the run is.
TEST_F(RunApi, EachStepTellsWhatItDid) {
  makeTarget(80, 30, gradient);
  addMiniPic("a.bmp", false, patterned({200, 40, 40}));
  addMiniPic("wide.bmp", true, patterned({10, 10, 10}));
  addMiniPic("b.bmp", false, patterned({40, 200, 90}));
  CompositionSettings s = initialCompositionSettings();
  s.sizeIndex = 2;                    // Large portrait: 48 x 64 pixels a cell
  s.pictureScale = parseScale("60");  // 100 x 28 cells, 20 rows a pass: two passes
  ASSERT_EQ(startComposition(s), StartResult::Started);
  const CompositionRun& r = run();
  ASSERT_GE(r.passCount, 2) << "the test wants several passes";
  const std::vector<const MiniPic*> order = {database_->head, database_->head->next, database_->head->next->next};
  std::int64_t placements = 0;
  int steps = 0;
  for (int pass = 0; pass < r.passCount; ++pass)
    for (std::size_t i = 0; i < order.size(); ++i) {
      const PixelImage& mosaic = *r.mosaic();
      const std::size_t bytes = static_cast<std::size_t>(mosaic.width) * mosaic.height * 4;
      const std::vector<std::uint8_t> before(mosaic.pixels, mosaic.pixels + bytes);
      ASSERT_TRUE(compositionActive());
      const StepResult step = compositionStep();
      ++steps;
      EXPECT_EQ(step.miniPic, order[i]);
      EXPECT_EQ(step.offered, order[i]->landscape == 0);
      if (!step.offered) {
        EXPECT_EQ(step.placements, 0);
      }
      placements += step.placements;
      EXPECT_EQ(step.rowCount > 0, step.placements > 0);
      for (int y = 0; y < mosaic.height; ++y) {
        if (y >= step.firstRow && y < step.firstRow + step.rowCount) continue;
        const std::size_t row = static_cast<std::size_t>(y) * mosaic.width * 4;
        ASSERT_EQ(std::memcmp(before.data() + row, mosaic.pixels + row, static_cast<std::size_t>(mosaic.width) * 4), 0)
            << "row " << y << " changed outside the rows the step named";
      }
      const bool last = pass == r.passCount - 1 && i == order.size() - 1;
      EXPECT_EQ(step.ended, last);
      EXPECT_EQ(Recorder::progressEvents, steps);
      EXPECT_EQ(Recorder::lastProgress.pass, pass + 1);
      EXPECT_EQ(Recorder::lastProgress.passCount, r.passCount);
      EXPECT_EQ(Recorder::lastProgress.miniPic, static_cast<std::int64_t>(i + 1));
      EXPECT_EQ(Recorder::lastProgress.miniPicsPerPass, 3);
      EXPECT_EQ(Recorder::lastProgress.placements, placements);
      EXPECT_EQ(Recorder::lastProgress.ended, last);
    }
  EXPECT_FALSE(compositionActive());
  EXPECT_EQ(placements, r.placements);
  EXPECT_GT(placements, 0);
  EXPECT_TRUE(r.ending().finished);
  const StepResult idle = compositionStep();
  EXPECT_EQ(idle.miniPic, nullptr) << "a step with no run active does nothing";
  EXPECT_EQ(Recorder::progressEvents, steps);
}

// Two runs in one process, each with its own database, generator and result, stepped in
// turn: each makes the bytes it makes alone.
TEST_F(RunApi, TwoRunsInOneProcessDoNotTouchEachOther) {
  installEngineEvents(EngineEvents{});  // two mosaics change in turn
  makeTarget(50, 40, gradient, "one.bmp");
  const RunTexts first = texts_;
  makeTarget(
      40, 50,
      [](int x, int y) {
        return Rgb{(x * 3) % 256, 255 - y, (x + y) % 256};
      },
      "two.bmp");
  const RunTexts second = texts_;
  addMiniPic("a.bmp", false, patterned({200, 40, 40}));
  addMiniPic("b.bmp", false, patterned({40, 200, 90}));
  MiniPicDatabase other;
  for (Rgb c : {Rgb{10, 20, 200}, Rgb{250, 250, 10}, Rgb{128, 0, 128}})
    addMiniPicTo(other, "o.bmp", false, patterned(c));
  const CompositionSettings s = initialCompositionSettings();
  auto inputsFor = [&](const RunTexts& texts, const MiniPicDatabase& database, Generator& generator,
                       const char* result) {
    RunInputs in = inputs(s);
    in.targetPath = texts.targetPath;
    in.targetName = texts.targetName;
    in.resultName = result;
    in.database = &database;
    in.generator = &generator;
    return in;
  };
  const std::string oneFile = dir_.file("one-out.bmp"), twoFile = dir_.file("two-out.bmp");
  auto alone = [&](const RunTexts& texts, const MiniPicDatabase& database, std::uint32_t seed,
                   const std::string& result) {
    Generator generator;
    generator.seed(seed);
    CompositionRun r;
    EXPECT_EQ(r.start(inputsFor(texts, database, generator, result.c_str())), StartResult::Started);
    while (r.active()) r.step();
    return dir_.read(result.substr(dir_.path().size() + 1));
  };
  const std::vector<unsigned char> oneAlone = alone(first, *database_, 5, oneFile);
  const std::vector<unsigned char> twoAlone = alone(second, other, 9, twoFile);

  Generator g1, g2;
  g1.seed(5);
  g2.seed(9);
  CompositionRun r1, r2;
  ASSERT_EQ(r1.start(inputsFor(first, *database_, g1, oneFile.c_str())), StartResult::Started);
  ASSERT_EQ(r2.start(inputsFor(second, other, g2, twoFile.c_str())), StartResult::Started);
  while (r1.active() || r2.active()) {
    if (r1.active()) r1.step();
    if (r2.active()) r2.step();
  }
  EXPECT_EQ(dir_.read("one-out.bmp"), oneAlone);
  EXPECT_EQ(dir_.read("two-out.bmp"), twoAlone);
  EXPECT_NE(oneAlone, twoAlone);
}

}  // namespace
