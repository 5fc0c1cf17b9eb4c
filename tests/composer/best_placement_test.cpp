// --placement best: on small cases the assignment is the brute-force optimum (the lowest sum
// of the cells' scores, a cell without a MiniPic counting its start score, then the tie rule:
// the lowest sum of (cells - c) x the MiniPic's place); on a case large enough that the
// candidate lists are too short and the proof must score MiniPics again, the sum is that of
// the whole problem solved at once; on a run of two passes every limit holds.
#include <gtest/gtest.h>

#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "tests/composer/placement_fixture.h"

namespace {

struct Totals {
  long long score = 0;  // the sum of the cells' scores, none at the start score
  long long ties = 0;   // the tie rule's sum
};

class BestPlacementTest : public PlacementTest {
 protected:
  // Every (cell, MiniPic place) pair's score, worked out while the run's tables exist.
  std::vector<std::vector<PairScore>> pairScores() {
    const CompositionRun& r = run();
    const std::size_t cells = static_cast<std::size_t>(r.cellsAcross) * r.cellsDown;
    std::vector<std::vector<PairScore>> scores(cells);
    for (const MiniPic* m : miniPicsByPlace(*database_))
      for (std::size_t c = 0; c < cells; ++c)
        scores[c].push_back((m->landscape != 0) == (r.settings.orientation != 0) ? scorePair(r, *m, c) : PairScore{});
    return scores;
  }
  long long startScore() const { return std::int64_t{run_->tileWidth} * run_->tileHeight * 65536; }
  // The record's totals.
  Totals recordTotals(int miniPicCount) {
    Totals t;
    const CompositionRun& r = run();
    const long long cells = static_cast<long long>(r.cellsAcross) * r.cellsDown;
    for (long long c = 0; c < cells; ++c) {
      const CellPlacement& p = r.cellRecord[static_cast<std::size_t>(c)];
      t.score += p.miniPic < 0 ? startScore() : p.score;
      t.ties += (cells - c) * (p.miniPic < 0 ? miniPicCount : p.miniPic);
    }
    return t;
  }
};

TEST_F(BestPlacementTest, SmallCasesAreTheBruteForceOptimum) {
  // 3 x 2 cells; a grey column so that hue shifting alone leaves some cells no candidate.
  makeTarget(36, 32, [](int x, int y) {
    if (x >= 24) return Rgb{120, 120, 120};
    return Rgb{(x * 9 + y * 3) % 256, (y * 7 + 40) % 256, (200 - x * 4) % 256};
  });
  addVariedMiniPics(7);  // five portrait MiniPics among them
  struct Case {
    const char* why;
    std::int32_t maxUses;
    bool fast, mirror, hueOnly;
  } cases[] = {
      {"default uses", 0, false, true, false},
      {"one use: one cell goes without", 1, false, true, false},
      {"two uses, fast, no mirror", 2, true, false, false},
      {"hue only: the grey cells get none", 0, false, true, true},
      {"three uses", 3, false, true, false},
  };
  for (const Case& c : cases) {
    CompositionSettings s = initialCompositionSettings();
    s.pictureScale = parseScale("1");
    s.comparator = c.fast ? compareFast : compareAccurate;
    s.mirror = c.mirror;
    if (c.hueOnly)
      for (int m = 0; m < 3; ++m) s.modeEnabled[m] = false;
    PlacementOptions best;
    best.mode = PlacementMode::Best;
    best.maxUses = c.maxUses;
    ASSERT_EQ(startWith(s, best), StartResult::Started) << c.why;
    const std::vector<std::vector<PairScore>> scores = pairScores();
    const int cells = static_cast<int>(scores.size());
    ASSERT_EQ(cells, 6);
    const int miniPics = static_cast<int>(scores[0].size());
    int oriented = 0;
    for (const MiniPic* m : miniPicsByPlace(*database_)) oriented += m->landscape == 0 ? 1 : 0;
    const int uses = c.maxUses > 0 ? c.maxUses : (cells + oriented - 1) / oriented;

    // Every assignment: each cell none (-1) or a MiniPic with a score, none above `uses`.
    Totals optimum{LLONG_MAX, LLONG_MAX};
    std::vector<int> pick(cells, -1), bestPick;
    int optimalCount = 0;
    std::vector<int> used(static_cast<std::size_t>(miniPics), 0);
    std::function<void(int, long long, long long)> visit = [&](int cell, long long score, long long ties) {
      if (cell == cells) {
        if (score < optimum.score || (score == optimum.score && ties < optimum.ties)) {
          optimum = Totals{score, ties};
          bestPick = pick;
          optimalCount = 1;
        } else if (score == optimum.score && ties == optimum.ties) {
          ++optimalCount;
        }
        return;
      }
      const long long weight = cells - cell;
      pick[cell] = -1;
      visit(cell + 1, score + startScore(), ties + weight * miniPics);
      for (int p = 0; p < miniPics; ++p) {
        if (scores[cell][p].score == NO_SCORE || used[p] == uses) continue;
        ++used[p];
        pick[cell] = p;
        visit(cell + 1, score + scores[cell][p].score, ties + weight * p);
        --used[p];
      }
    };
    visit(0, 0, 0);

    runToEnd();
    ASSERT_FALSE(compositionActive()) << c.why;
    ASSERT_EQ(run().ending().save, SaveResult::Written) << c.why;
    const Totals got = recordTotals(miniPics);
    EXPECT_EQ(got.score, optimum.score) << c.why;
    EXPECT_EQ(got.ties, optimum.ties) << c.why << ": the tie rule";
    if (optimalCount == 1)
      for (int cell = 0; cell < cells; ++cell) {
        EXPECT_EQ(run().cellRecord[cell].miniPic, bestPick[cell]) << c.why << ", cell " << cell;
        if (bestPick[cell] >= 0) {
          EXPECT_EQ(run().cellRecord[cell].score, scores[cell][bestPick[cell]].score) << c.why;
          EXPECT_EQ(run().cellRecord[cell].mode, scores[cell][bestPick[cell]].mode) << c.why << ": the first best mode";
          EXPECT_EQ(run().cellRecord[cell].mirrored != 0, scores[cell][bestPick[cell]].mirrored) << c.why;
        }
      }
  }
}

TEST_F(BestPlacementTest, TiesGoToTheEarlierCellAndTheEarlierMiniPic) {
  // Two copies of one MiniPic, one use each, and a MiniPic far off: two cells take the two
  // copies either way round at the same sum; the first cell takes the first copy. A single
  // cell takes the first copy.
  addMiniPic("far.bmp", false, [](int, int, int) { return Rgb{0, 0, 255}; });
  for (const char* name : {"copy-b.bmp", "copy-a.bmp"})
    addMiniPic(name, false, [](int, int x, int y) { return Rgb{180 - x, 60 + y, 20}; });
  CompositionSettings s = initialCompositionSettings();
  s.pictureScale = parseScale("1");
  PlacementOptions best;
  best.mode = PlacementMode::Best;
  best.maxUses = 1;
  for (int cells : {2, 1}) {
    makeTarget(12 * cells, 16, [](int x, int) { return Rgb{150 - x, 90, 60 + x}; });
    ASSERT_EQ(startWith(s, best), StartResult::Started);
    ASSERT_EQ(run().cellsAcross * run().cellsDown, cells);
    runToEnd();
    for (int c = 0; c < cells; ++c) EXPECT_EQ(run().cellRecord[c].miniPic, c) << cells << " cells, cell " << c;
  }
}

// The minimum sum over every pair at once, by LEMON on the whole network.
long long wholeProblemMinimum(const std::vector<std::vector<PairScore>>& scores, int uses, long long none) {
  using Graph = lemon::SmartDigraph;
  Graph g;
  const int cells = static_cast<int>(scores.size()), miniPics = static_cast<int>(scores[0].size());
  for (int n = 0; n < cells + miniPics + 1; ++n) g.addNode();
  const Graph::Node sink = g.nodeFromId(cells + miniPics);
  Graph::ArcMap<int> upper(g);
  Graph::ArcMap<long long> cost(g);
  Graph::NodeMap<int> supply(g, 0);
  auto arc = [&](Graph::Node from, Graph::Node to, int cap, long long price) {
    const Graph::Arc a = g.addArc(from, to);
    upper.set(a, cap);
    cost.set(a, price);
  };
  for (int c = 0; c < cells; ++c) {
    supply.set(g.nodeFromId(c), 1);
    arc(g.nodeFromId(c), sink, 1, none);
    for (int p = 0; p < miniPics; ++p)
      if (scores[c][p].score != NO_SCORE) arc(g.nodeFromId(c), g.nodeFromId(cells + p), 1, scores[c][p].score);
  }
  for (int p = 0; p < miniPics; ++p) arc(g.nodeFromId(cells + p), sink, uses, 0);
  supply.set(sink, -cells);
  lemon::NetworkSimplex<Graph, int, long long> simplex(g);
  simplex.upperMap(upper).costMap(cost).supplyMap(supply);
  EXPECT_EQ(simplex.run(), (lemon::NetworkSimplex<Graph, int, long long>::OPTIMAL));
  return simplex.totalCost();
}

TEST_F(BestPlacementTest, ListsTooShortAreProvenByScoringAgain) {
  // 240 cells, 160 portrait MiniPics of near colours, two uses each (the fewest that fill
  // every cell): the best MiniPics are in demand, their prices rise, and the first lists of
  // 64 cannot prove the optimum. With one use each, 80 cells go without whatever the lists
  // hold, and their "none" is the real one from the start.
  makePatternTarget(240, 192);
  addNearMiniPics(160);
  CompositionSettings s = initialCompositionSettings();
  s.pictureScale = parseScale("1");
  for (const std::int32_t uses : {2, 1}) {
    SCOPED_TRACE(uses);
    PlacementOptions best;
    best.mode = PlacementMode::Best;
    best.maxUses = uses == 2 ? 0 : uses;
    ASSERT_EQ(startWith(s, best), StartResult::Started);
    ASSERT_EQ(run().cellsAcross * run().cellsDown, 240);
    const std::vector<std::vector<PairScore>> scores = pairScores();
    runToEnd();
    ASSERT_EQ(run().ending().save, SaveResult::Written);
    EXPECT_GT(run().bestFigures.pricingSweeps, 0) << "the proof scored MiniPics again";
    EXPECT_EQ(recordTotals(160).score, wholeProblemMinimum(scores, uses, startScore()));
    std::string why;
    EXPECT_TRUE(recordKeepsLimits(run(), uses, 0, &why)) << why;
  }
}

TEST_F(BestPlacementTest, TwoPassesGiveAValidAssignment) {
  // 2160 Large landscape cells in two passes, eight landscape MiniPics: by default each fills
  // at most 270 cells and every cell gets one; at most 100 uses, 800 cells get one.
  makePatternTarget(1280, 576);
  addVariedMiniPics(24);
  CompositionSettings s = initialCompositionSettings();
  s.sizeIndex = 2;
  s.orientation = 1;
  s.pictureScale = parseScale("3");
  for (std::int32_t uses : {0, 100}) {
    PlacementOptions best;
    best.mode = PlacementMode::Best;
    best.maxUses = uses;
    ASSERT_EQ(startWith(s, best), StartResult::Started);
    ASSERT_EQ(run().passCount, 2);
    const RunStart start = runStartOf(run());
    runToEnd();
    ASSERT_EQ(run().ending().save, SaveResult::Written);
    std::string why;
    EXPECT_TRUE(recordKeepsLimits(run(), uses == 0 ? 270 : uses, 0, &why)) << why;
    int filled = 0;
    for (int c = 0; c < 2160; ++c) filled += run().cellRecord[c].miniPic >= 0 ? 1 : 0;
    EXPECT_EQ(filled, uses == 0 ? 2160 : 800);
    EXPECT_EQ(repaintFromList(run(), start, miniPicsByPlace(*database_), recordedCells(run())), Recorder::lastRedrawn);
  }
}

TEST_F(BestPlacementTest, NothingOfTheRunsOrientationEndsAsTheRuleDoes) {
  makePatternTarget(48, 64);
  addMiniPic("wide.bmp", true, [](int, int x, int) { return Rgb{x, 0, 0}; });
  PlacementOptions best;
  best.mode = PlacementMode::Best;
  ASSERT_EQ(startWith(initialCompositionSettings(), best), StartResult::Started);
  runToEnd();
  EXPECT_TRUE(run().ending().nothingTried);
  EXPECT_FALSE(run().ending().placementFailed);
}

}  // namespace
