// The pieces of the best placement's steps (best_placement.h), shared by the files that
// make them: the sweeps that score MiniPics (best_sweeps.cpp), the proof's plan of what to
// score again (best_proof.cpp), and the solves and the steps themselves (best_placement.cpp).
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/worker_pool.h"
#include "composer/best_placement.h"
#include "composer/composition_run.h"
#include "composer/pass_bands.h"

// Each list's length: a place for every kListShare MiniPics of the run's orientation over
// their uses, from kListLength to kMostListLength; the pairs of it active in the first
// solve, an eighth of it and at least kFirstActive; and the most pairs a pricing sweep adds
// to the list of a cell it prices against every MiniPic. Measured on generated photos
// (thousands of them fit a cell almost equally well): longer lists and more pairs a sweep
// save sweeps, as the prices rise from round to round, until the solves on the larger
// lists cost more than the sweeps saved. With 20,000 MiniPics of one use (or 9,000 of two),
// lists of 512 with 64 active at first took 13 solves and 4.5 s of scoring where lists of
// 64 with 8 took 18 and 7 s; with 2,000 of eight uses, longer lists only made the solves
// slower.
constexpr std::int32_t kListLength = 64;
constexpr std::int32_t kMostListLength = 512;
constexpr std::int32_t kListShare = 8;  // MiniPics a place on a list, times their uses
constexpr std::int32_t kFirstActive = 8;
constexpr std::int32_t kFirstActiveShare = 8;
constexpr std::int32_t kPricedPerCell = 128;

// The length of every cell's list for a run with `oriented` MiniPics of its orientation,
// each filling at most `uses` cells.
inline std::int32_t listLength(std::int32_t oriented, std::int32_t uses) {
  const std::int64_t share = oriented / (std::int64_t{kListShare} * std::max(uses, 1));
  return std::min<std::int32_t>(
      oriented, static_cast<std::int32_t>(std::clamp<std::int64_t>(share, kListLength, kMostListLength)));
}
// How many best cells each MiniPic brings: twice its uses and two, at most kMostReach.
constexpr std::int32_t kMostReach = 64;
constexpr int kMostBands = 256;
// The most MiniPics a step of the first sweep scores (best_sweeps.cpp).
constexpr std::size_t kMostFirstBlock = 256;
// The bound of a list that holds every pair of its cell.
constexpr long long kNoBound = LLONG_MAX;

// The cells a pricing sweep looks at again (ascending), and for each whether against every
// MiniPic or only its targets: the MiniPics (ascending places) whose pairs with it the
// bounds do not prove, from targetStart[i] to targetStart[i + 1].
struct PricingPlan {
  std::vector<std::int32_t> cells;
  std::vector<std::uint8_t> full;
  std::vector<std::size_t> targetStart{0};
  std::vector<std::int32_t> targets;

  bool empty() const { return cells.empty(); }
  void clear() {
    cells.clear();
    full.clear();
    targetStart.assign(1, 0);
    targets.clear();
  }
};

inline std::size_t cellCount(const CompositionRun& run) {
  return static_cast<std::size_t>(run.cellsAcross) * static_cast<std::size_t>(run.cellsDown);
}

inline bool hasRunOrientation(const CompositionRun& run, const MiniPic& miniPic) {
  return (miniPic.landscape != 0) == (run.settings.orientation != 0);
}

// The cells of pass `pass`.
inline std::size_t passCellCount(const CompositionRun& run, std::int32_t pass) {
  const PassRows rows = passRows(run, pass);
  return static_cast<std::size_t>(rows.end - rows.first) * static_cast<std::size_t>(run.cellsAcross);
}

// The bands a step's scoring is cut into: one per thread of the pool (at most 256, so also
// the most bands runRangesOn gives the work done in ranges of cells).
inline int bandCount(const CompositionRun& run) {
  return run.pool != nullptr ? std::min(run.pool->threads(), kMostBands) : 1;
}

// The pieces a sweep step's cells are cut into, taken one after another by the bands as
// each comes free: a few a band, since on this kind of machine the last of the pool's
// threads starts scoring about a millisecond after the first, and some score a fifth
// slower than others, so that equal bands left the first ones idle a third of a step.
constexpr int kPiecesPerBand = 4;
inline int pieceCount(const CompositionRun& run) {
  const int bands = bandCount(run);
  return bands > 1 ? std::min(kMostBands, bands * kPiecesPerBand) : 1;
}

// What a cell without a MiniPic counts: its start score.
inline std::int64_t emptyCellCost(const CompositionRun& run) {
  return std::int64_t{run.tileWidth} * run.tileHeight * 65536;
}

// The sweeps (best_sweeps.cpp).
// Makes the first pass from `from` on that holds cells of the sweep the sweep's pass; false
// when there is none.
bool beginPass(const CompositionRun& run, BestPlacement& best, std::int32_t from);
// One step of a sweep: the next block of MiniPics scored against the sweep's cells of its pass.
StepResult sweepStep(CompositionRun& run, BestPlacement& best);
// The end of the first sweep: each list sorted, its best few active, its bound the lowest
// score it left off under prices of 0; then each MiniPic's best cells join those cells'
// lists, active. False when memory runs out.
bool endFirstSweep(CompositionRun& run, BestPlacement& best);
// A pricing sweep over the plan's cells, at the last solve's prices.
bool beginPricing(CompositionRun& run, BestPlacement& best, PricingPlan& plan);
// The end of a pricing sweep: what it found goes on the lists, the pairs of reduced cost 0
// or less active, and the cells take their new bounds. False when memory runs out;
// *lowering counts the pairs added of a reduced cost below 0, the only ones that could
// lower the sum (one of 0 leaves the last solve optimal).
bool endPricing(CompositionRun& run, BestPlacement& best, std::size_t* lowering);

// The proof (best_proof.cpp).
// Whether a cell of the last solve has no MiniPic for less than a real "none" costs: it
// stands in for a pair off its list.
bool standsIn(const CompositionRun& run, const BestPlacement& best, std::size_t cell);
// Whether any cell of the last solve stands in so.
bool standsInForPairsOffList(const CompositionRun& run, const BestPlacement& best);
// What the bounds do not prove under the last solve's prices: the cells a pricing sweep
// must score again, and against which MiniPics.
void makePlan(const CompositionRun& run, const BestPlacement& best, PricingPlan& plan);
