// Whole runs give the same mosaic file whatever the thread count and whichever scoring path
// runs: the bands of the worker pool against one thread and no pool at all, and the cell-table scoring of
// the two comparators against the plain loop that calls a comparator itself (a comparator
// the step does not know takes that loop). The golden hashes of this folder pin the
// one-thread results; ctest also runs this program under QUILTORA_SCALAR=1.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/generator.h"
#include "common/thread_settings.h"
#include "composer/composition_run.h"
#include "tests/composer/composer_fixture.h"

namespace {

std::int32_t accurateByHand(const std::uint8_t* candidate, const PixelImage* picture, int x, int y,
                            int w, int h) {
  return compareAccurate(candidate, picture, x, y, w, h);
}
std::int32_t fastByHand(const std::uint8_t* candidate, const PixelImage* picture, int x, int y,
                        int w, int h) {
  return compareFast(candidate, picture, x, y, w, h);
}

class CompositionThreads : public ComposerTest {
 protected:
  // No events: the runs are compared by their files, and a copy of a large mosaic at every
  // change would take most of the time.
  void SetUp() override {
    ComposerTest::SetUp();
    installEngineEvents(EngineEvents{});
  }
  // The saved mosaic of a whole run on a pool of that many threads (0: no pool).
  std::vector<unsigned char> compose(const CompositionSettings& settings, std::uint32_t seed,
                                     int threads) {
    WorkerPool pool(threads < 1 ? 1 : threads);
    RunInputs in = inputs(settings);
    in.pool = threads == 0 ? nullptr : &pool;
    generator_.seed(seed);
    EXPECT_EQ(run().start(in), StartResult::Started);
    runToEnd();
    EXPECT_FALSE(compositionActive());
    return dir_.read("QLTR_target.bmp");
  }
};

TEST_F(CompositionThreads, EveryThreadCountAndScoringPathGivesTheSameMosaic) {
  makeTarget(97, 83, [](int x, int y) {
    return Rgb{(x * 7 + y * 2) % 256, (y * 5 + (x ^ y)) % 256, (255 - x - y) % 256};
  });
  addColourfulMiniPics();
  struct Case {
    const char* why;
    int sizeIndex, orientation;
    bool fast, mirror;
    const char* scale;
    const char* repeatPercent;
    std::uint32_t seed;
    int passes;
  } cases[] = {
      {"small portrait accurate", 0, 0, false, true, "3.00", "50", 1, 1},
      {"small landscape fast", 0, 1, true, true, "3.00", "50", 2, 1},
      {"normal portrait accurate, no mirror", 1, 0, false, false, "4", "20", 3, 1},
      {"normal landscape fast, no mirror", 1, 1, true, false, "2.5", "0", 4, 1},
      {"large landscape accurate, two passes", 2, 1, false, true, "29", "50", 5, 2},
      {"large portrait fast", 2, 0, true, true, "6", "50", 6, 1},
  };
  for (const Case& c : cases) {
    CompositionSettings s = initialCompositionSettings();
    s.sizeIndex = c.sizeIndex;
    s.orientation = c.orientation;
    s.comparator = c.fast ? compareFast : compareAccurate;
    s.mirror = c.mirror;
    s.pictureScale = parseScale(c.scale);
    s.repeatFraction = parsePercent(c.repeatPercent);
    const std::vector<unsigned char> one = compose(s, c.seed, 1);
    ASSERT_GT(one.size(), 54u) << c.why;
    EXPECT_EQ(run().passCount, c.passes) << c.why;
    CompositionRun alone;
    RunInputs noPool = inputs(s);
    noPool.pool = nullptr;
    generator_.seed(c.seed);
    ASSERT_EQ(alone.start(noPool), StartResult::Started);
    while (alone.active()) alone.step();
    EXPECT_EQ(dir_.read("QLTR_target.bmp"), one) << c.why << ", no pool";
    for (int threads : {0, 2, 3, 8, 40})
      EXPECT_EQ(compose(s, c.seed, threads), one) << c.why << ", " << threads << " threads";
    CompositionSettings plain = s;
    plain.comparator = c.fast ? fastByHand : accurateByHand;
    EXPECT_EQ(compose(plain, c.seed, 1), one) << c.why << ", plain loop";
    EXPECT_EQ(compose(plain, c.seed, 7), one) << c.why << ", plain loop, 7 threads";
  }
}


}  // namespace
