// Whole runs give the same mosaic file whatever the thread count and however they are
// computed: the pool's threads scoring ahead against one thread and no pool at all, every
// look-ahead, with and without early rejection, on the AVX-512, AVX2 and plain kernels, and
// the cell-table scoring of the two comparators against the plain loop that calls a
// comparator itself (a comparator the step does not know takes that loop). The golden
// hashes of this folder pin the one-thread results; ctest also runs this program under
// QUILTORA_SCALAR=1 and QUILTORA_VECTOR=avx2.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/generator.h"
#include "common/thread_settings.h"
#include "common/vector_path.h"
#include "composer/composition_run.h"
#include "tests/composer/composer_fixture.h"
#include "tests/composer/every_tuning.h"

namespace {

std::int32_t accurateByHand(const std::uint8_t* candidate, const PixelImage* picture, int x, int y, int w, int h) {
  return compareAccurate(candidate, picture, x, y, w, h);
}
std::int32_t fastByHand(const std::uint8_t* candidate, const PixelImage* picture, int x, int y, int w, int h) {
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
  std::vector<unsigned char> compose(const CompositionSettings& settings, std::uint32_t seed, int threads,
                                     const RunTuning& tuning = RunTuning{}) {
    WorkerPool pool(threads < 1 ? 1 : threads);
    RunInputs in = inputs(settings);
    in.pool = threads == 0 ? nullptr : &pool;
    in.tuning = tuning;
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
    PanelSettings panel;
    std::uint32_t seed;
    int passes;
  } cases[] = {
      {"small portrait accurate", {0, 0, false, true, "3.00", "50"}, 1, 1},
      {"small landscape fast", {0, 1, true, true, "3.00", "50"}, 2, 1},
      {"normal portrait accurate, no mirror", {1, 0, false, false, "4", "20"}, 3, 1},
      {"normal landscape fast, no mirror", {1, 1, true, false, "2.5", "0"}, 4, 1},
      {"large landscape accurate, two passes", {2, 1, false, true, "29", "50"}, 5, 2},
      {"large portrait fast", {2, 0, true, true, "6", "50"}, 6, 1},
  };
  for (const Case& c : cases) {
    const CompositionSettings s = settingsOf(c.panel);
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
    plain.comparator = c.panel.fast ? fastByHand : accurateByHand;
    EXPECT_EQ(compose(plain, c.seed, 1), one) << c.why << ", plain loop";
    EXPECT_EQ(compose(plain, c.seed, 7), one) << c.why << ", plain loop, 7 threads";
    for (const NamedTuning& t : everyTuning())
      for (int threads : {1, 16})
        EXPECT_EQ(compose(s, c.seed, threads, t.tuning), one)
            << c.why << ", " << t.why << ", " << threads << " threads";
  }
}

// The random band at its widest: with 9999 repeats at 0 percent most draws need a divisor
// in the tens of thousands, and a worse candidate let in raises a cell's best score, which
// the placing must notice in the odds worked out ahead and in the early rejection's bounds.
TEST_F(CompositionThreads, TheWidestRandomBandGivesTheSameMosaicEveryWay) {
  makeTarget(64, 48, [](int x, int y) { return Rgb{(x * 9) % 256, (y * 13 + x) % 256, (x * y) % 256}; });
  addColourfulMiniPics();
  for (int i = 0; i < 10; ++i)
    addMiniPic(("extra" + std::to_string(i)).c_str(), i % 2 == 0, [i](int level, int x, int y) {
      return Rgb{(x * 17 + i * 40) % 256, (y * 11 + level * 30) % 256, ((x + y) * 7 + i * 19) % 256};
    });
  for (const char* count : {"9999", "0"}) {
    CompositionSettings s = initialCompositionSettings();
    s.repeatCount = parseCount(count);
    s.repeatFraction = parsePercent("0");
    const std::vector<unsigned char> one = compose(s, 99, 1);
    ASSERT_GT(one.size(), 54u);
    for (const NamedTuning& t : everyTuning())
      for (int threads : {2, 16})
        EXPECT_EQ(compose(s, 99, threads, t.tuning), one)
            << count << " repeats, " << t.why << ", " << threads << " threads";
  }
}

// An offer cut into several chunks, on few threads: the placing thread, finding the chunk it
// needs begun elsewhere, scores the offer's later chunks nobody has begun, and decides those
// without a list; the mosaic is still the one thread's.
TEST_F(CompositionThreads, OffersOfManyChunksOnFewThreadsGiveTheSameMosaic) {
  makeTarget(64, 48, [](int x, int y) { return Rgb{(x * 11 + y) % 256, (y * 7 + (x ^ y)) % 256, (x * y + 40) % 256}; });
  addColourfulMiniPics();
  for (int i = 0; i < 10; ++i)
    addMiniPic(("wide" + std::to_string(i)).c_str(), true, [i](int level, int x, int y) {
      return Rgb{(x * 13 + i * 23) % 256, (y * 9 + level * 17) % 256, ((x ^ y) * 5 + i * 31) % 256};
    });
  // Large landscape tiles of a 640 x 480 mosaic: 100 cells, four chunks an offer.
  const CompositionSettings s = settingsOf({2, 1, false, true, "10", "50"});
  const std::vector<unsigned char> one = compose(s, 11, 1);
  ASSERT_GT(one.size(), 54u);
  for (int threads : {2, 3})
    for (const NamedTuning& t : everyTuning())
      EXPECT_EQ(compose(s, 11, threads, t.tuning), one) << t.why << ", " << threads << " threads";
  // With a short look-ahead and many more offers than it holds, the placing thread, having
  // nothing of the offer left to score, scores and lists chunks of the offers ahead, in
  // buffers that held other offers before.
  for (int threads : {2, 3})
    for (int lookAhead : {1, 2}) {
      RunTuning tuning;
      tuning.lookAhead = lookAhead;
      EXPECT_EQ(compose(s, 11, threads, tuning), one) << "look-ahead " << lookAhead << ", " << threads << " threads";
    }
}

// With nobody watching the pictures a step may leave its paintings to the pool's threads
// behind the next step; whoever asks for the mosaic between steps still gets it whole, each
// cell painted in offer order, the same as one thread's after the same step.
TEST_F(CompositionThreads, TheMosaicBetweenStepsIsTheOneThreadsWhenNobodyWatches) {
  makeTarget(97, 83, [](int x, int y) { return Rgb{(x * 5 + y) % 256, (y * 3 + (x ^ y)) % 256, (200 - x - y) % 256}; });
  addColourfulMiniPics();
  CompositionSettings s = initialCompositionSettings();
  s.pictureScale = parseScale("3.00");
  s.repeatFraction = parsePercent("50");
  for (int lookAhead : {0, 2, 64}) {
    Generator aloneDraws, pooledDraws;
    aloneDraws.seed(7);
    pooledDraws.seed(7);
    WorkerPool pool(8);
    CompositionRun alone, pooled;
    RunInputs one = inputs(s);
    one.pool = nullptr;
    one.generator = &aloneDraws;
    const std::string pooledName = dir_.file("QLTR_pooled.bmp");
    RunInputs many = inputs(s);
    many.pool = &pool;
    many.generator = &pooledDraws;
    many.resultName = pooledName.c_str();
    many.tuning.lookAhead = lookAhead;
    ASSERT_EQ(alone.start(one), StartResult::Started);
    ASSERT_EQ(pooled.start(many), StartResult::Started);
    int steps = 0;
    while (alone.active() && pooled.active()) {
      const StepResult a = alone.step(), b = pooled.step();
      ++steps;
      EXPECT_EQ(b.placements, a.placements) << "look-ahead " << lookAhead << ", step " << steps;
      // Asked for every few steps, so that paintings are also left behind several steps.
      if (steps % 3 == 0 || !alone.active()) {
        ASSERT_EQ(snapshotOf(pooled.mosaic()), snapshotOf(alone.mosaic()))
            << "look-ahead " << lookAhead << ", step " << steps;
      }
    }
    EXPECT_FALSE(alone.active());
    EXPECT_FALSE(pooled.active());
    EXPECT_GT(alone.placements, 0);
    EXPECT_EQ(dir_.read("QLTR_pooled.bmp"), dir_.read("QLTR_target.bmp")) << "look-ahead " << lookAhead;
  }
}

// Where nobody watches the mosaic grow, each cell is painted once, with its last take, when
// the mosaic is asked for or the pass's scoring ends. The mosaic asked for between steps
// and the saved file are those of a watched run, which paints every take as it goes: in
// memory and streamed, over two passes, with and without a pool.
TEST_F(CompositionThreads, PaintingEachCellOnceGivesTheMosaicOfPaintingEveryTake) {
  makeTarget(97, 83, [](int x, int y) { return Rgb{(x * 3 + y * 7) % 256, (y * 11 + (x ^ y)) % 256, (x * y) % 256}; });
  addColourfulMiniPics();
  struct Outcome {
    std::vector<Snapshot> between;  // the mosaic after every third step
    std::vector<unsigned char> file;
  };
  const auto compose = [&](const CompositionSettings& settings, int threads, bool streamed, bool watched) {
    EngineEvents events;
    if (watched) events.pictureChanged = [](void*, const PictureChange&) {};
    installEngineEvents(events);
    WorkerPool pool(threads < 1 ? 1 : threads);
    Generator draws;
    draws.seed(21);
    RunInputs in = inputs(settings);
    in.pool = threads == 0 ? nullptr : &pool;
    in.generator = &draws;
    in.streamed = streamed;
    CompositionRun composing;
    Outcome outcome;
    EXPECT_EQ(composing.start(in), StartResult::Started);
    for (int steps = 1; composing.active(); ++steps) {
      composing.step();
      if (steps % 3 == 0 && !streamed) outcome.between.push_back(snapshotOf(composing.mosaic()));
    }
    outcome.file = dir_.read("QLTR_target.bmp");
    return outcome;
  };
  const struct {
    const char* why;
    PanelSettings panel;
    bool streamed;
  } cases[] = {
      {"small portrait", {0, 0, false, true, "3.00", "50"}, false},
      {"large landscape, two passes", {2, 1, false, true, "29", "50"}, false},
      {"large landscape, two passes, streamed", {2, 1, false, true, "29", "50"}, true},
  };
  for (const auto& c : cases) {
    const CompositionSettings s = settingsOf(c.panel);
    for (int threads : {0, 1, 8}) {
      const Outcome everyTake = compose(s, threads, c.streamed, true);
      const Outcome once = compose(s, threads, c.streamed, false);
      ASSERT_GT(everyTake.file.size(), 54u) << c.why;
      EXPECT_EQ(once.file, everyTake.file) << c.why << ", " << threads << " threads";
      ASSERT_EQ(once.between.size(), everyTake.between.size()) << c.why;
      for (std::size_t i = 0; i < once.between.size(); ++i)
        ASSERT_EQ(once.between[i], everyTake.between[i])
            << c.why << ", " << threads << " threads, step " << 3 * (i + 1);
    }
  }
  installEngineEvents(EngineEvents{});
}

}  // namespace
