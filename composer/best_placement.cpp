// The best placement's steps (best_placement.h): the step after each sweep, which solves the
// assignment on the lists with its prices and either plans a pricing sweep of what the proof
// leaves open or, proven, paints the result; and the run's start. The sweeps are in
// best_sweeps.cpp, the proof's plan in best_proof.cpp.
#include "composer/best_placement.h"

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>

#include "common/engine_events.h"
#include "common/worker_pool.h"
#include "composer/best_placement_parts.h"
#include "composer/cell_placing.h"
#include "composer/pass_scoring.h"
#include "composer/run_completion.h"

namespace {

const char kNoMemory[] = "Not enough memory for the best placement";

// Ends the run without a result when the best placement cannot be worked out.
void failRun(CompositionRun& run) {
  emitStatusf("%s", kNoMemory);
  run.runEnding.finished = true;
  run.runEnding.placementFailed = true;
  run.currentMiniPic = nullptr;
  run.releaseTables();  // the best placement's work goes with them
}

// Paints every cell's MiniPic of the assignment, MiniPic by MiniPic, and fills the record;
// returns the cells painted, or -1 (nothing painted) when memory runs out.
std::int64_t paintAssignment(CompositionRun& run, BestPlacement& best) {
  const std::size_t cells = cellCount(run);
  const std::size_t miniPics = static_cast<std::size_t>(run.miniPicCount);
  const std::int32_t* choice = best.choice.get();
  // The cells of each MiniPic, in cell order: a counting sort.
  AlignedArray<std::size_t> start = alignedArray<std::size_t>(miniPics + 1);
  AlignedArray<std::size_t> next = alignedArray<std::size_t>(miniPics + 1);
  AlignedArray<std::size_t> byMiniPic = alignedArray<std::size_t>(cells);
  if (start == nullptr || next == nullptr || byMiniPic == nullptr) return -1;
  std::fill(start.get(), start.get() + miniPics + 1, 0);
  for (std::size_t c = 0; c < cells; ++c)
    if (choice[c] >= 0) ++start[static_cast<std::size_t>(best.lists.list(c)[choice[c]].miniPic) + 1];
  for (std::size_t p = 0; p < miniPics; ++p) start[p + 1] += start[p];
  std::copy(start.get(), start.get() + miniPics + 1, next.get());
  for (std::size_t c = 0; c < cells; ++c)
    if (choice[c] >= 0) byMiniPic[next[static_cast<std::size_t>(best.lists.list(c)[choice[c]].miniPic)]++] = c;

  std::int64_t painted = 0;
  for (std::size_t p = 0; p < miniPics; ++p) {
    if (start[p] == start[p + 1]) continue;
    Offer offer;
    HueInfo quickHueInfo[kMaxQuickPixels];
    prepareOffer(best.scoring, *run.miniPicsInOrder[p], static_cast<std::int32_t>(p), best.buffers, quickHueInfo,
                 &offer);
    offer.firstRow = 0;  // painted by cell of the whole grid, which the run holds
    for (std::size_t k = start[p]; k < start[p + 1]; ++k) {
      const std::size_t c = byMiniPic[k];
      const Candidate& chosen = best.lists.list(c)[choice[c]];
      paintInCell(run, offer, best.buffers, c, static_cast<AdjustmentMode>(chosen.mode), chosen.mirrored != 0,
                  best.buffers.workingTile);
      run.bestScores[c] = chosen.score;
      run.cellRecord[c] = CellPlacement{chosen.miniPic, chosen.score, chosen.mode, chosen.mirrored};
      ++painted;
    }
  }
  return painted;
}

AssignmentProblem problemOf(const CompositionRun& run, const BestPlacement& best) {
  AssignmentProblem problem;
  problem.lists = &best.lists;
  problem.uses = best.uses;
  problem.emptyCost = emptyCellCost(run);
  problem.miniPicCount = run.miniPicCount;
  problem.pool = run.pool;
  return problem;
}

// The proven assignment: its ties settled, every cell painted, the run completed. False
// when memory runs out (the run is then still to be failed).
bool finish(CompositionRun& run, BestPlacement& best, StepResult* result) {
  if (settleTies(problemOf(run, best), best.prices, best.choice.get()) != AssignmentOutcome::Optimal) return false;
  const std::int64_t painted = paintAssignment(run, best);
  if (painted < 0) return false;
  run.bestFigures.solves = best.solves;
  run.bestFigures.pricingSweeps = best.pricingSweeps;
  run.bestFigures.listedPairs = best.lists.capacity();
  result->placements = painted;
  run.placements += painted;
  result->rowCount = run.outputPicture->height;
  PictureChange change;
  change.picture = run.outputPicture.get();
  change.rowCount = result->rowCount;
  emitPictureChanged(change);
  completeRun(run);  // releases the best placement's work
  result->ended = true;
  return true;
}

// Pairs far from being taken leave the network before a round's solves: those whose reduced
// cost under the last solve's prices is above this share (percent) of the highest price. The
// solves then run on fewer pairs (at 20,000 MiniPics about 0.9 instead of 1.7 million), and
// the check after each solve makes active again every pair the new prices bring to 0 or
// below, so the lists' optimum is still reached. A chosen pair has a reduced cost of 0 and
// stays.
constexpr long long kRetiredAbovePercent = 3;

// The highest price of a MiniPic, lambda(p), under the last solve's prices; 0 before the
// first solve.
long long highestPrice(const CompositionRun& run, const BestPlacement& best) {
  long long highest = 0;
  if (best.solves > 0)
    for (std::size_t p = 0; p < static_cast<std::size_t>(run.miniPicCount); ++p)
      highest = std::max(highest, best.prices.sink - best.prices.miniPic[p]);
  return highest;
}

void retireFarPairs(const CompositionRun& run, BestPlacement& best) {
  const long long margin = highestPrice(run, best) * kRetiredAbovePercent / 100;
  runRangesOn(run.pool, cellCount(run), [&](int, std::size_t first, std::size_t last) {
    for (std::size_t c = first; c < last; ++c) {
      Candidate* list = best.lists.list(c);
      for (std::int32_t i = 0; i < best.lists.count(c); ++i)
        if (list[i].active && reducedCost(best.prices, c, list[i]) > margin) list[i].active = 0;
    }
  });
}

// Solves on the active pairs (unless `solveFirst` is false: the last solve is still optimal,
// no pair made active since having a reduced cost below 0), makes every inactive pair of the
// lists with a reduced cost of 0 or less active, and solves again while a pair made active
// could lower the sum, so that the assignment is the best of the lists; then plans what the
// bounds do not prove (makePlan). The pairs made active after the last solve are counted in
// best.pending; a pair of reduced cost 0 leaves the solve optimal, so it needs no new solve.
bool solveOnLists(CompositionRun& run, BestPlacement& best, bool solveFirst, PricingPlan& plan) {
  const std::size_t cells = cellCount(run);
  AssignmentProblem problem = problemOf(run, best);
  problem.offListCost = best.offListCost.get();
  if (best.solves > 0) retireFarPairs(run, best);
  for (bool solve = solveFirst, costsMade = false;; solve = true) {
    if (solve && !costsMade) {
      // A cell's "none" stands for the pairs off its list: its bound, raised by half the
      // highest price of the last solve as a guess at how much dearer they are now, at most a
      // real none. The same for every solve of this call, but for the first solve of the run,
      // which has no prices to guess from: the guess is made again after it. Where the uses
      // cannot fill every cell, some cells go without whatever the lists hold and the prices
      // rise towards a real none by right; a guess would only have the cells without a
      // MiniPic scored again round after round (the sample portraits at 60 uses: 17 s
      // instead of 4), so there every "none" is real.
      const long long highest = highestPrice(run, best);
      const bool usesFillEveryCell = static_cast<long double>(best.uses) * best.oriented >= cells;
      for (std::size_t c = 0; c < cells; ++c)
        best.offListCost[c] =
            best.bound[c] == kNoBound || !usesFillEveryCell
                ? problem.emptyCost
                : std::min<long long>(problem.emptyCost, std::max<long long>(0, best.bound[c]) + highest / 2);
      costsMade = best.solves > 0;  // the first guess is made again once a solve gives prices
    }
    if (solve) {
      if (best.solver.solve(problem, best.choice.get(), &best.prices) != AssignmentOutcome::Optimal) return false;
      ++best.solves;
      best.pending = 0;
    }
    std::vector<std::size_t> pending(static_cast<std::size_t>(bandCount(run)), 0);
    runRangesOn(run.pool, cellCount(run), [&](int band, std::size_t first, std::size_t last) {
      for (std::size_t c = first; c < last; ++c) {
        Candidate* list = best.lists.list(c);
        for (std::int32_t i = 0; i < best.lists.count(c); ++i) {
          if (list[i].active) continue;
          const long long reduced = reducedCost(best.prices, c, list[i]);
          if (reduced > 0) continue;
          list[i].active = 1;
          if (reduced < 0) ++pending[static_cast<std::size_t>(band)];
        }
      }
    });
    for (const std::size_t count : pending) best.pending += count;
    if (best.pending == 0) {  // the best of the lists: what the bounds leave goes to a sweep
      makePlan(run, best, plan);
      return true;
    }
  }
}

// The step after a sweep.
StepResult solveStep(CompositionRun& run, BestPlacement& best) {
  StepResult result;
  result.miniPic = run.currentMiniPic;
  RunProgress progress;
  progress.pass = run.passCount;
  progress.passCount = run.passCount;
  progress.miniPic = run.database->count;
  progress.miniPicsPerPass = run.database->count;

  bool ok = true;
  bool solveFirst = true;
  if (best.firstSweep) {
    ok = endFirstSweep(run, best);
  } else {
    std::size_t lowering = 0;
    ok = endPricing(run, best, &lowering);
    // No pair found could lower the sum and no cell stands for pairs off its list: the last
    // solve and its prices stand, and the new bounds are checked under them.
    solveFirst = lowering > 0 || best.pending > 0 || standsInForPairsOffList(run, best);
  }
  PricingPlan plan;
  if (ok) {
    if (solveFirst) emitStatusf("Finding the best placement of %zu cells...", cellCount(run));
    ok = solveOnLists(run, best, solveFirst, plan);
  }
  const bool proven = ok && plan.empty();
  if (ok && proven) {
    ok = finish(run, best, &result);
  } else if (ok) {
    emitStatusf("Best placement: checking %zu cells again", plan.cells.size());
    ok = beginPricing(run, best, plan);
    run.currentMiniPic = best.miniPic;
    run.miniPicInPass = 0;
  }
  if (!ok) {
    failRun(run);
    result.ended = true;
  }
  progress.placements = run.placements;
  progress.ended = result.ended;
  emitProgress(progress);
  return result;
}

}  // namespace

bool startBestPlacement(CompositionRun& run) {
  run.bestFigures = CompositionRun::BestFigures{};
  auto best = std::make_unique<BestPlacement>();
  for (std::int32_t p = 0; p < run.miniPicCount; ++p)
    if (hasRunOrientation(run, *run.miniPicsInOrder[p])) ++best->oriented;
  const std::size_t cells = cellCount(run);
  if (cells > static_cast<std::size_t>(INT32_MAX)) return false;
  best->uses = run.placement.maxUses;
  if (best->uses == 0)  // the fewest that give every cell a MiniPic
    best->uses = best->oriented == 0 ? 1 : static_cast<std::int32_t>((cells + best->oriented - 1) / best->oriented);

  AlignedArray<std::int32_t> lengths = alignedArray<std::int32_t>(cells);
  best->choice = alignedArray<std::int32_t>(cells);
  best->bound = alignedArray<long long>(cells);
  best->offListCost = alignedArray<long long>(cells);
  best->boundPrices = alignedArray<std::int32_t>(cells);
  best->firstBound = alignedArray<long long>(cells);
  if (lengths == nullptr || best->choice == nullptr || best->bound == nullptr || best->boundPrices == nullptr ||
      best->offListCost == nullptr || best->firstBound == nullptr)
    return false;
  const std::int32_t length = listLength(best->oriented, best->uses);
  std::fill(lengths.get(), lengths.get() + cells, length);
  // Room for half a list more while the first sweep fills them, where more MiniPics come
  // than a list holds: a full list then keeps its best once for every half a list offered.
  if (!best->lists.make(cells, lengths.get(), length < best->oriented ? length / 2 : 0)) return false;
  best->reach = static_cast<std::int32_t>(std::min<std::int64_t>(kMostReach, 2 * std::int64_t{best->uses} + 2));
  const std::size_t reach = static_cast<std::size_t>(best->reach);
  best->bestCells = alignedArray<CellPair>(static_cast<std::size_t>(run.miniPicCount) * reach + 1);
  best->bestCellCount = alignedArray<std::int32_t>(static_cast<std::size_t>(run.miniPicCount) + 1);
  const int bands = bandCount(run);
  const auto pieces = static_cast<std::size_t>(pieceCount(run));
  best->pieceCells = alignedArray<CellPair>(pieces * kMostFirstBlock * reach);
  best->pieceCellCount = alignedArray<std::int32_t>(pieces * kMostFirstBlock);
  if (best->bestCells == nullptr || best->bestCellCount == nullptr || best->pieceCells == nullptr ||
      best->pieceCellCount == nullptr)
    return false;
  std::fill(best->bestCellCount.get(), best->bestCellCount.get() + run.miniPicCount, 0);
  const std::size_t tileBytes = static_cast<std::size_t>(run.tileWidth) * run.tileHeight * 4;
  if (!makeStepBuffers(tileBytes, tileBytes / 16, passCellCount(run, 0), &best->buffers)) return false;
  for (int band = 0; band < bands; ++band)
    if (!makeStepBuffers(0, tileBytes / 16, 0, &best->bandBuffers[band])) return false;
  best->miniPic = run.database->head;
  if (!beginPass(run, *best, 0)) best->solving = true;  // no cells: nothing to score
  run.best = std::move(best);
  return true;
}

StepResult stepBestPlacement(CompositionRun& run) {
  // The small tables of the prices are vectors; without memory for them the run fails as it
  // does without memory for the lists.
  try {
    BestPlacement& best = *run.best;
    return best.solving ? solveStep(run, best) : sweepStep(run, best);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  failRun(run);
  StepResult result;
  result.ended = true;
  return result;
}
