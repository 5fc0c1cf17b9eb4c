// --max-uses and --min-distance under the acceptance rule: they hold on every cell after every
// step, on grids of every tile size and orientation and across passes, as the record and
// the picture both show; a MiniPic replaced gives its use back; limits too loose to refuse
// anything and the record alone leave the mosaic as it always was; a streamed run keeps them
// as a run in memory does, and the best placement, which needs the whole mosaic, refuses to
// stream. (The one-loop reference test of this folder checks the order: limits before the
// rule, no draw for a refusal, on every way of computing.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text_copy.h"
#include "tests/composer/placement_fixture.h"

namespace {

// A grid of a run: its tiles' size and orientation, the target's size, and the scale.
struct Grid {
  int sizeIndex, orientation;
  int targetWidth, targetHeight;
  const char* scale;
};

// Limits on a grid that take that many passes.
struct LimitsCase {
  const char* why;
  Grid grid;
  std::int32_t maxUses, minDistance;
  int passes;
};

class PlacementLimitsTest : public PlacementTest {
 protected:
  // Writes the grid's target and gives the initial settings on its tiles and scale.
  CompositionSettings settingsFor(const Grid& grid) {
    makePatternTarget(grid.targetWidth, grid.targetHeight);
    CompositionSettings s = initialCompositionSettings();
    s.sizeIndex = grid.sizeIndex;
    s.orientation = grid.orientation;
    s.pictureScale = parseScale(grid.scale);
    return s;
  }
};

TEST_F(PlacementLimitsTest, HoldOnEveryCellAfterEveryStepAndTheRecordIsThePicture) {
  addVariedMiniPics(24);
  const LimitsCase cases[] = {
      {"small portrait, one use", {0, 0, 60, 64, "2"}, 1, 0, 1},
      {"small landscape, two uses", {0, 1, 64, 48, "3"}, 2, 0, 1},
      {"small portrait, distance 1", {0, 0, 60, 64, "2"}, 0, 1, 1},
      {"normal landscape, distance 2", {1, 1, 96, 72, "2"}, 0, 2, 1},
      {"normal portrait, both", {1, 0, 72, 96, "2"}, 3, 1, 1},
      {"large portrait, distance 3", {2, 0, 96, 128, "3"}, 0, 3, 1},
      {"large landscape, two passes, both", {2, 1, 1280, 576, "3"}, 60, 2, 2},
  };
  for (const LimitsCase& c : cases) {
    CompositionSettings s = settingsFor(c.grid);
    s.repeatFraction = parsePercent("10");  // many replacements, so that uses are given back
    PlacementOptions limits;
    limits.maxUses = c.maxUses;
    limits.minDistance = c.minDistance;
    generator_.seed(7);
    ASSERT_EQ(startWith(s, limits), StartResult::Started) << c.why;
    EXPECT_EQ(run().passCount, c.passes) << c.why;
    const RunStart start = runStartOf(run());
    std::string why;
    while (compositionActive()) {
      compositionStep();
      ASSERT_TRUE(recordKeepsLimits(run(), c.maxUses, c.minDistance, &why)) << c.why << ": " << why;
    }
    EXPECT_GT(run().limits.rejections, 0) << c.why << ": the limits bite";
    // Every cell holds what its record says, so the picture keeps the limits too.
    const std::vector<ListedCell> cells = recordedCells(run());
    EXPECT_EQ(repaintFromList(run(), start, miniPicsByPlace(*database_), cells), Recorder::lastRedrawn) << c.why;
  }
}

TEST_F(PlacementLimitsTest, AMiniPicReplacedGivesItsUseBack) {
  // One column of two cells, passes of one row, fades only: "dull", a grey, is offered first
  // and fills the top cell; "close", a copy of the red cell, replaces it there; in the second
  // pass "dull" may fill the bottom cell, which its one use allows only once it was given
  // back ("close" is then held to its own one use).
  makeTarget(12, 32, [](int, int y) { return y < 16 ? Rgb{200, 60, 40} : Rgb{40, 60, 200}; });
  addMiniPic("close.bmp", false, [](int, int, int) { return Rgb{200, 60, 40}; });
  addMiniPic("dull.bmp", false, [](int, int x, int) { return Rgb{90 + x, 90, 90}; });
  CompositionSettings s = initialCompositionSettings();
  s.pictureScale = parseScale("1");
  s.modeEnabled[AdjustmentMode::MultiplicativeTint] = false;
  s.modeEnabled[AdjustmentMode::HueShift] = false;
  PlacementOptions limits;
  limits.maxUses = 1;
  generator_.seed(3);
  ASSERT_EQ(startWith(s, limits), StartResult::Started);
  ASSERT_EQ(run().cellsAcross, 1);
  ASSERT_EQ(run().cellsDown, 2);
  run().rowsPerPass = 1;
  run().passCount = 2;
  runToEnd();
  EXPECT_EQ(run().cellRecord[0].miniPic, 1) << "close.bmp (second in the list) took the top cell";
  EXPECT_EQ(run().cellRecord[1].miniPic, 0) << "dull.bmp's use came back for the bottom cell";
}

TEST_F(PlacementLimitsTest, LooseLimitsAndTheRecordKeepTodaysBytes) {
  addVariedMiniPics(12);
  struct Case {
    const char* why;
    Grid grid;
    PlacementOptions options;
  } cases[] = {
      {"the record alone", {0, 0, 97, 83, "3.00"}, {.recordCells = true}},
      {"as many uses as cells", {0, 0, 97, 83, "3.00"}, {.maxUses = 2048}},
      {"the most uses there are", {1, 1, 97, 83, "4"}, {.maxUses = 2147483647, .recordCells = true}},
      {"a distance on a single cell", {2, 0, 48, 64, "1"}, {.minDistance = 9999}},
  };
  for (const Case& c : cases) {
    const CompositionSettings s = settingsFor(c.grid);
    generator_.seed(11);
    ASSERT_EQ(startComposition(s), StartResult::Started) << c.why;
    runToEnd();
    const Snapshot today = Recorder::lastRedrawn;
    const std::uint32_t draws = generator_.state;
    generator_.seed(11);
    ASSERT_EQ(startWith(s, c.options), StartResult::Started) << c.why;
    runToEnd();
    EXPECT_EQ(Recorder::lastRedrawn, today) << c.why;
    EXPECT_EQ(generator_.state, draws) << c.why;
    EXPECT_EQ(run().limits.rejections, 0) << c.why;
  }
}

// A streamed run holds one pass's rows at a time, but the limits and the record cover the
// whole grid: across passes it keeps them exactly as a run in memory, byte for byte and cell
// for cell, on one thread and many.
TEST_F(PlacementLimitsTest, AStreamedRunKeepsTheLimitsAndTheRecordOfARunInMemory) {
  installEngineEvents(EngineEvents{});
  addVariedMiniPics(24);
  const LimitsCase cases[] = {
      {"large landscape, two passes, both", {2, 1, 1280, 576, "3"}, 60, 2, 2},
      {"large portrait, three passes, distance 3", {2, 0, 1200, 800, "4"}, 0, 3, 3},
      {"large portrait, one use, two passes", {2, 0, 1200, 400, "4"}, 1, 0, 2},
  };
  for (const LimitsCase& c : cases) {
    CompositionSettings s = settingsFor(c.grid);
    s.repeatFraction = parsePercent("10");
    std::vector<unsigned char> inMemory;
    std::vector<CellPlacement> record;
    for (bool streamed : {false, true})
      for (int threads : {1, 16}) {
        WorkerPool pool(threads);
        copyText(texts_.resultName, sizeof texts_.resultName, dir_.file("limited.bmp").c_str());
        RunInputs in = inputs(s);
        in.placement.maxUses = c.maxUses;
        in.placement.minDistance = c.minDistance;
        in.streamed = streamed;
        in.pool = &pool;
        generator_.seed(5);
        ASSERT_EQ(run().start(in), StartResult::Started) << c.why;
        EXPECT_EQ(run().passCount, c.passes) << c.why;
        runToEnd();
        ASSERT_EQ(run().ending().save, SaveResult::Written) << c.why;
        EXPECT_GT(run().limits.rejections, 0) << c.why << ": the limits bite";
        std::string why;
        EXPECT_TRUE(recordKeepsLimits(run(), c.maxUses, c.minDistance, &why)) << c.why << ": " << why;
        const std::string way =
            std::string(streamed ? "streamed" : "in memory") + ", " + std::to_string(threads) + " threads";
        if (inMemory.empty()) {
          inMemory = dir_.read("limited.bmp");
          record = recordOf(run());
          continue;
        }
        EXPECT_EQ(dir_.read("limited.bmp"), inMemory) << c.why << ", " << way;
        EXPECT_TRUE(sameRecords(recordOf(run()), record)) << c.why << ", " << way << ": the record";
      }
  }
}

TEST_F(PlacementLimitsTest, OptionsTheEngineCannotRunAreRefused) {
  makePatternTarget(48, 64);
  addVariedMiniPics(3);
  PlacementOptions negativeUses;
  negativeUses.maxUses = -1;
  PlacementOptions negativeDistance;
  negativeDistance.minDistance = -2;
  PlacementOptions bestWithDistance;
  bestWithDistance.mode = PlacementMode::Best;
  bestWithDistance.minDistance = 1;
  for (const PlacementOptions& o : {negativeUses, negativeDistance, bestWithDistance}) {
    EXPECT_EQ(startWith(initialCompositionSettings(), o), StartResult::Ignored);
    EXPECT_FALSE(compositionActive());
    EXPECT_TRUE(Recorder::statuses.empty()) << "refused before anything is loaded";
  }
  // The best placement scores every pass again and paints the whole mosaic at its end: it
  // cannot run on one pass's rows at a time. The rule streams with the same options.
  RunInputs in = inputs(initialCompositionSettings());
  in.placement.mode = PlacementMode::Best;
  in.streamed = true;
  EXPECT_EQ(run().start(in), StartResult::Ignored);
  EXPECT_FALSE(compositionActive());
  EXPECT_TRUE(Recorder::statuses.empty()) << "refused before anything is loaded";
  EXPECT_FALSE(dir_.exists("QLTR_target.bmp")) << "no result begun";
  in.placement.mode = PlacementMode::Rule;
  in.placement.maxUses = 1;
  in.placement.recordCells = true;
  EXPECT_EQ(run().start(in), StartResult::Started);
}

}  // namespace
