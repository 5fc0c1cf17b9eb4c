// The best placement's steps (best_placement.h): the sweeps that score MiniPics, the solves
// with their prices, the proof, and the painting of the result.
//
// A sweep step scores a block of MiniPics against the sweep's cells of a pass on the pool,
// through the composer's pass scoring on the run's kernel path: each band takes a range of
// the cells, cut so that no group of the scorer's grain is split, and keeps their lists (or
// what it finds for them) itself, MiniPic after MiniPic in database order, so everything is
// the same on every thread count and path.
#include "composer/best_placement.h"

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>

#include "common/engine_events.h"
#include "common/worker_pool.h"
#include "composer/cell_placing.h"
#include "composer/pass_bands.h"
#include "composer/pass_scoring.h"
#include "composer/run_completion.h"

namespace {

// Each list's length, the pairs of it active in the first solve, and the most pairs a
// pricing sweep adds to the list of a cell it prices against every MiniPic. Measured on
// generated photos (thousands of them fit a cell almost equally well): longer lists and more
// pairs a sweep save sweeps, as the prices rise from round to round, until the solves on
// the larger lists cost more than the sweeps saved.
constexpr std::int32_t kListLength = 64;
constexpr std::int32_t kFirstActive = 8;
constexpr std::int32_t kPricedPerCell = 128;
// The most MiniPics a cell is targeted with; past that it is priced against every MiniPic.
constexpr std::size_t kMostTargets = 512;
// How many MiniPics the proof looks at for one cell before it rather scores them all.
constexpr std::size_t kMostLooked = 4096;
// How many best cells each MiniPic brings: twice its uses and two, at most kMostReach.
constexpr std::int32_t kMostReach = 64;
constexpr int kMostBands = 256;
// The bound of a list that holds every pair of its cell.
constexpr long long kNoBound = LLONG_MAX;

const char kNoMemory[] = "Not enough memory for the best placement";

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

std::size_t cellCount(const CompositionRun& run) {
  return static_cast<std::size_t>(run.cellsAcross) * static_cast<std::size_t>(run.cellsDown);
}

bool hasRunOrientation(const CompositionRun& run, const MiniPic& miniPic) {
  return (miniPic.landscape != 0) == (run.settings.orientation != 0);
}

// The cells of pass `pass`.
std::size_t passCellCount(const CompositionRun& run, std::int32_t pass) {
  const PassRows rows = passRows(run, pass);
  return static_cast<std::size_t>(rows.end - rows.first) * static_cast<std::size_t>(run.cellsAcross);
}

// The bands a step's scoring is cut into: one per thread of the pool (at most 256, so also
// the most bands runRangesOn gives the work done in ranges of cells).
int bandCount(const CompositionRun& run) { return run.pool != nullptr ? std::min(run.pool->threads(), kMostBands) : 1; }

std::size_t cellOfSlot(const BestPlacement& best, std::size_t slot) {
  return best.firstSweep ? slot : static_cast<std::size_t>(best.priced[slot]);
}

// Makes the first pass from `from` on that holds cells of the sweep the sweep's pass; false
// when there is none.
bool beginPass(const CompositionRun& run, BestPlacement& best, std::int32_t from) {
  for (std::int32_t pass = from; pass < run.passCount; ++pass) {
    const std::size_t first = static_cast<std::size_t>(pass) * static_cast<std::size_t>(run.rowsPerPass) *
                              static_cast<std::size_t>(run.cellsAcross);
    const std::size_t end = first + passCellCount(run, pass);
    std::size_t a = first, b = end;
    if (!best.firstSweep) {
      const std::int32_t* cells = best.priced.get();
      const std::int32_t* stop = cells + best.pricedCount;
      a = static_cast<std::size_t>(std::lower_bound(cells, stop, static_cast<std::int64_t>(first)) - cells);
      b = static_cast<std::size_t>(std::lower_bound(cells, stop, static_cast<std::int64_t>(end)) - cells);
    }
    if (a < b) {
      best.scoringReady = false;
      best.pass = pass;
      best.passSlots[0] = a;
      best.passSlots[1] = b;
      return true;
    }
  }
  return false;
}

// The slots of the sweep's pass in the order its bands go through them: position q from
// passSlots[0], or with a narrowed scoring scoredOrder[q].
std::size_t slotAt(const BestPlacement& best, std::size_t q) {
  return best.passSlots[0] + (best.scoredOrder.empty() ? q : best.scoredOrder[q]);
}

// The cell of the sweep's scoring that scores position q: its slot's own cell counted from
// the pass's first, or with a narrowed scoring q itself.
std::size_t scoredCell(const BestPlacement& best, std::size_t q) {
  if (!best.scoredOrder.empty()) return q;
  return cellOfSlot(best, slotAt(best, q)) -
         static_cast<std::size_t>(best.scoring.firstRow) * static_cast<std::size_t>(best.scoring.run->cellsAcross);
}

bool cellPairBefore(const CellPair& a, const CellPair& b) {
  return a.candidate.score < b.candidate.score || (a.candidate.score == b.candidate.score && a.cell < b.cell);
}

// Keeps pair in a heap of the `reach` best.
void keepBestCell(CellPair* heap, std::int32_t& count, std::int32_t reach, const CellPair& pair) {
  if (count < reach) {
    heap[count++] = pair;
    std::push_heap(heap, heap + count, cellPairBefore);
  } else if (reach > 0 && cellPairBefore(pair, heap[0])) {
    std::pop_heap(heap, heap + count, cellPairBefore);
    heap[count - 1] = pair;
    std::push_heap(heap, heap + count, cellPairBefore);
  }
}

bool pricedBefore(const PricedPair& a, const PricedPair& b) {
  return a.effective < b.effective || (a.effective == b.effective && a.candidate.miniPic < b.candidate.miniPic);
}

bool onList(const BestPlacement& best, std::size_t cell, std::int32_t miniPic) {
  const Candidate* list = best.lists.list(cell);
  for (std::int32_t i = 0; i < best.lists.count(cell); ++i)
    if (list[i].miniPic == miniPic) return true;
  return false;
}

// onList for a slot of a pricing sweep priced against every MiniPic, asked with the places
// in ascending order.
bool listedInSweep(BestPlacement& best, std::size_t slot, std::int32_t miniPic) {
  std::size_t& next = best.listedNext[slot];
  const std::size_t end = best.listedStart[slot + 1];
  while (next < end && best.listedPlaces[next] < miniPic) ++next;
  return next < end && best.listedPlaces[next] == miniPic;
}

// What a pricing sweep makes of a pair of one of its cells: among the pairs off the cell's
// list, it keeps the kPricedPerCell of the lowest score + lambda(p) and the lowest of the
// others. A pair's place on the list is looked up only when it would count.
void priceCandidate(BestPlacement& best, std::size_t slot, const Candidate& candidate) {
  const long long effective = candidate.score + best.pricesOfSweep.back()[static_cast<std::size_t>(candidate.miniPic)];
  PricedPair* heap = best.found.get() + best.foundStart[slot];
  std::int32_t& count = best.foundCount[slot];
  if (!best.pricedFull[slot]) {  // a target: off the list, and no more of them than room
    heap[count++] = PricedPair{effective, candidate};
    return;
  }
  long long& bound = best.foundBound[slot];
  const PricedPair pair{effective, candidate};
  const bool full = count == kPricedPerCell;
  if (full && !pricedBefore(pair, heap[0])) {
    if (effective < bound && !listedInSweep(best, slot, candidate.miniPic)) bound = effective;
    return;
  }
  if (listedInSweep(best, slot, candidate.miniPic)) return;
  if (!full) {
    heap[count++] = pair;
    std::push_heap(heap, heap + count, pricedBefore);
    return;
  }
  bound = std::min(bound, heap[0].effective);
  std::pop_heap(heap, heap + count, pricedBefore);
  heap[count - 1] = pair;
  std::push_heap(heap, heap + count, pricedBefore);
}

// Most pairs a sweep scores change nothing it keeps, and are passed over on the lowest of
// their modes' scores alone, before the pair is made. In the first sweep a pair changes the
// slot's list only if the list has room or the pair scores below the lowest score the list
// left off (at least its worst pair's: the MiniPics come in database order, so a tie stays
// off), and the MiniPic's best cells of the band likewise (met in cell order).
bool firstSweepKeeps(const BestPlacement& best, std::size_t slot, const CellPair* bestCells, std::int32_t bestCount,
                     std::int32_t lowest) {
  if (best.lists.count(slot) < best.lists.length(slot) || lowest < best.lists.leftOff(slot)) return true;
  return best.reach > 0 && (bestCount < best.reach || lowest < bestCells[0].candidate.score);
}

// In a pricing sweep a targeted slot keeps every pair it scores; one priced against every
// MiniPic, once it holds kPricedPerCell pairs, only a pair of a score + lambda(p) below the
// lowest it left off (at least its worst pair's, for the same reason).
bool pricingKeeps(const BestPlacement& best, std::size_t slot, long long price, std::int32_t lowest) {
  return !best.pricedFull[slot] || best.foundCount[slot] < kPricedPerCell || lowest + price < best.foundBound[slot];
}

// A step's MiniPics: enough to give each band some 65536 pairs a step (a few milliseconds,
// and few enough steps that waking the pool costs little), at most kMostBlock
// (kMostFirstBlock in the first sweep, whose bands keep each MiniPic's best cells).
constexpr std::size_t kPairsPerBand = 65536;
constexpr std::size_t kMostBlock = 1024;
constexpr std::size_t kMostFirstBlock = 64;

std::size_t blockLength(const CompositionRun& run, const BestPlacement& best) {
  const std::size_t cells = best.passSlots[1] - best.passSlots[0];
  const std::size_t most = best.firstSweep ? kMostFirstBlock : kMostBlock;
  const std::size_t pairs = kPairsPerBand * static_cast<std::size_t>(bandCount(run));
  return std::max<std::size_t>(1, std::min(most, pairs / std::max<std::size_t>(cells, 1)));
}

CellPair* bandCellsOf(BestPlacement& best, int band, std::size_t k) {
  return best.bandCells.get() +
         (static_cast<std::size_t>(band) * kMostFirstBlock + k) * static_cast<std::size_t>(best.reach);
}

// Cuts the pass's units into one range a band (bandUnits[b] to bandUnits[b + 1]) of about
// the same work each: a unit with a slot priced against every MiniPic scores every MiniPic
// (as every unit of the first sweep), one of targeted slots only their targets, so cutting
// by count would leave the bands of targeted units idle while the others work.
void cutBands(const CompositionRun& run, BestPlacement& best) {
  const std::size_t unitCount = best.units.size() - 1;
  const auto bands = static_cast<std::size_t>(bandCount(run));
  const auto every = static_cast<long double>(std::max<std::int32_t>(best.oriented, 1));
  std::vector<long double> work(unitCount + 1, 0);  // the work before each unit
  for (std::size_t u = 0; u < unitCount; ++u) {
    long double unit = 0;
    for (std::size_t q = best.units[u]; q < best.units[u + 1] && unit < every; ++q) {
      const std::size_t slot = slotAt(best, q);
      unit += best.firstSweep || best.pricedFull[slot] != 0
                  ? every
                  : static_cast<long double>(best.targetStart[slot + 1] - best.targetStart[slot]);
    }
    work[u + 1] = work[u] + std::min(unit, every);
  }
  best.bandUnits.assign(bands + 1, unitCount);
  std::size_t u = 0;
  for (std::size_t b = 0; b < bands; ++b) {
    const long double share = work[unitCount] * static_cast<long double>(b) / static_cast<long double>(bands);
    while (u < unitCount && work[u] < share) ++u;
    best.bandUnits[b] = u;
  }
}

// Makes the pass's scoring ready once the sweep reaches it: its cell table and terms, and
// its slots cut into units no band splits, each the slots of one group of the scorer's grain
// (a lane table's 16 cells on the AVX-512 path, one cell elsewhere), since a range a
// scorer is given starts on the grain and every cell of a scored group is written.
void prepareSweepPass(CompositionRun& run, BestPlacement& best) {
  if (best.scoringReady) return;
  run.passIndex = best.pass;  // the scoring and its cell table follow the run's pass
  preparePassScoring(run, run.tuning.vectors, &best.scoring);
  const std::size_t grain = best.scoring.cellGrain;
  const std::size_t passStart =
      static_cast<std::size_t>(best.scoring.firstRow) * static_cast<std::size_t>(run.cellsAcross);
  best.scoredOrder.clear();
  if (!best.firstSweep && grain > 1) {
    // The slots priced against every MiniPic first, then the targeted ones: the first fill
    // whole groups, scored for every MiniPic, the others are scored only for their targets.
    std::vector<std::uint32_t> order;
    for (int full = 1; full >= 0; --full)
      for (std::size_t slot = best.passSlots[0]; slot < best.passSlots[1]; ++slot)
        if ((best.pricedFull[slot] != 0) == (full != 0))
          order.push_back(static_cast<std::uint32_t>(slot - best.passSlots[0]));
    std::vector<std::int32_t> cells;
    for (std::uint32_t q : order)
      cells.push_back(static_cast<std::int32_t>(cellOfSlot(best, best.passSlots[0] + q) - passStart));
    // Without memory for it the sweep scores the pass's own groups.
    if (narrowPassScoring(run, cells.data(), cells.size(), &best.scoring)) best.scoredOrder = std::move(order);
  }
  best.units.clear();
  std::size_t lastGroup = SIZE_MAX;
  for (std::size_t q = 0; q < best.passSlots[1] - best.passSlots[0]; ++q) {
    const std::size_t group = scoredCell(best, q) / grain;
    if (group != lastGroup) best.units.push_back(q);
    lastGroup = group;
  }
  best.units.push_back(best.passSlots[1] - best.passSlots[0]);
  cutBands(run, best);
  best.scoringReady = true;
}

// Scores the block's MiniPics (of the run's orientation, at places[k] of the list) against
// the sweep's cells of best.pass. Each band takes a range of the units and goes through the
// MiniPics in order, so every cell meets them in database order.
void scoreBlock(CompositionRun& run, BestPlacement& best, const MiniPic* const* block, const std::int32_t* places,
                std::size_t count) {
  prepareSweepPass(run, best);
  const PassScoring& pass = best.scoring;
  const std::size_t grain = pass.cellGrain;
  // The grain is 1 or a lane table's 16: a group's first cell is a cell's with the low bits off.
  const std::size_t groupMask = ~(grain - 1);
  const std::size_t firstSlot = best.passSlots[0], slots = best.passSlots[1] - firstSlot;
  int enabledModes = 0;
  for (bool enabled : run.settings.modeEnabled) enabledModes += enabled ? 1 : 0;
  run.attemptCount += static_cast<std::int64_t>(slots) * enabledModes * static_cast<std::int64_t>(count);
  if (best.firstSweep) std::fill(best.bandCellCount.get(), best.bandCellCount.get() + kMostBands * kMostFirstBlock, 0);

  const std::int32_t* scores = best.buffers.scores;
  const std::int32_t* lowest = best.buffers.lowest;
  const std::uint8_t* mirrored = best.buffers.mirrored;
  const std::size_t* units = best.units.data();
  auto work = [&](int band, std::size_t fromUnit, std::size_t toUnit) {
    const std::size_t from = units[fromUnit], to = units[toUnit];
    // The band's own copies of the MiniPic, and the pass's score rows, of which it writes
    // only those of its own units' groups.
    StepBuffers& own = best.bandBuffers[band];
    StepBuffers view;
    view.pristineTile = own.pristineTile;
    view.pristineQuick = own.pristineQuick;
    view.workingTile = own.workingTile;
    view.tileHues = own.tileHues;
    view.scores = best.buffers.scores;
    view.lowest = best.buffers.lowest;
    view.mirrored = best.buffers.mirrored;
    // The slots that score a MiniPic: every slot of the first sweep and of a full pricing, a
    // targeted slot when the MiniPic is its next target.
    const bool everySlot = best.firstSweep || best.targets.empty();
    std::vector<std::uint8_t> wanted(to - from, 1);
    for (std::size_t k = 0; k < count; ++k) {
      bool any = everySlot;
      for (std::size_t s = from; s < to && !everySlot; ++s) {
        const std::size_t slot = slotAt(best, s);
        bool want = best.pricedFull[slot] != 0;
        if (!want) {
          std::size_t& next = best.targetNext[slot];
          const std::size_t end = best.targetStart[slot + 1];
          while (next < end && best.targets[next] < places[k]) ++next;
          want = next < end && best.targets[next] == places[k];
          if (want) ++next;
        }
        wanted[s - from] = want ? 1 : 0;
        any = any || want;
      }
      if (!any) continue;
      Offer offer;
      HueInfo quickHueInfo[kMaxQuickPixels];
      prepareOffer(pass, *block[k], places[k], view, quickHueInfo, &offer);
      for (std::size_t s = from; s < to;) {
        if (!wanted[s - from]) {
          ++s;
          continue;
        }
        // The wanted cells of a group and of the groups right after it are scored in one
        // call, from the grain's cell before the first: the scorer scores whole groups, so a
        // group is scored once however its wanted cells lie (the cells between are scored
        // too, and not read).
        const std::size_t j0 = scoredCell(best, s);
        std::size_t last = j0;
        std::size_t e = s + 1;
        for (; e < to; ++e) {
          if (!wanted[e - from]) continue;
          const std::size_t j = scoredCell(best, e);
          if (j >= (last & groupMask) + 2 * grain) break;  // past the group after the last's
          last = j;
        }
        scoreOffer(pass, offer, j0 / grain * grain, last + 1, view);
        CellPair* bestCells = best.firstSweep ? bandCellsOf(best, band, k) : nullptr;
        std::int32_t* bestCount =
            best.firstSweep ? &best.bandCellCount[static_cast<std::size_t>(band) * kMostFirstBlock + k] : nullptr;
        const long long price = best.firstSweep ? 0 : best.pricesOfSweep.back()[static_cast<std::size_t>(places[k])];
        for (std::size_t t = s; t < e; ++t) {
          if (!wanted[t - from]) continue;
          const std::size_t j = scoredCell(best, t);
          const std::size_t slot = slotAt(best, t);
          if (lowest[j] == NO_SCORE) continue;
          if (best.firstSweep ? !firstSweepKeeps(best, slot, bestCells, *bestCount, lowest[j])
                              : !pricingKeeps(best, slot, price, lowest[j]))
            continue;
          Candidate candidate{NO_SCORE, places[k], 0, 0, 0};
          for (int m = 0; m < kAdjustmentModeCount; ++m) {
            const std::int32_t modeScore = scores[j * kAdjustmentModeCount + m];
            if (modeScore < candidate.score) {  // the first mode of the lowest score
              candidate.score = modeScore;
              candidate.mode = static_cast<std::uint8_t>(m);
              candidate.mirrored = static_cast<std::uint8_t>(mirrored[j] >> m & 1);
            }
          }
          if (best.firstSweep) {
            best.lists.offer(slot, candidate);
            keepBestCell(bestCells, *bestCount, best.reach, CellPair{static_cast<std::int32_t>(slot), candidate});
          } else {
            priceCandidate(best, slot, candidate);
          }
        }
        s = e;
      }
    }
  };
  const std::size_t unitCount = best.units.size() - 1;
  const int bands = bandCount(run);
  if (bands > 1 && unitCount > 1) {
    const std::vector<std::size_t>& from = best.bandUnits;
    run.pool->runBands(bands, [&](int band) {
      const auto b = static_cast<std::size_t>(band);
      work(band, from[b], from[b + 1]);
    });
  } else {
    work(0, 0, unitCount);
  }
  if (!best.firstSweep) return;
  // Each MiniPic's best cells of every band; the heap keeps the same ones whatever the bands.
  for (std::size_t k = 0; k < count; ++k) {
    CellPair* heap = best.bestCells.get() + static_cast<std::size_t>(places[k]) * static_cast<std::size_t>(best.reach);
    for (int band = 0; band < bands; ++band) {
      const CellPair* found = bandCellsOf(best, band, k);
      for (std::int32_t i = 0; i < best.bandCellCount[static_cast<std::size_t>(band) * kMostFirstBlock + k]; ++i)
        keepBestCell(heap, best.bestCellCount[places[k]], best.reach, found[i]);
    }
  }
}

// The end of the first sweep: each list sorted, its best few active, its bound the lowest
// score it left off under prices of 0; then each MiniPic's best cells join those cells'
// lists, active. False when memory runs out.
bool endFirstSweep(CompositionRun& run, BestPlacement& best) {
  const std::size_t cells = cellCount(run);
  best.lists.finish(run.pool);
  for (std::size_t c = 0; c < cells; ++c) {
    Candidate* list = best.lists.list(c);
    for (std::int32_t i = 0; i < best.lists.count(c) && i < kFirstActive; ++i) list[i].active = 1;
    best.bound[c] = best.lists.leftOff(c) == kNothingLeftOff ? kNoBound : best.lists.leftOff(c);
    best.firstBound[c] = best.bound[c];
    best.boundPrices[c] = 0;
  }
  best.pricesOfSweep.assign(1, std::vector<long long>(static_cast<std::size_t>(run.miniPicCount), 0));

  std::vector<CellPair> joining;
  for (std::int32_t p = 0; p < run.miniPicCount; ++p) {
    const CellPair* heap = best.bestCells.get() + static_cast<std::size_t>(p) * static_cast<std::size_t>(best.reach);
    for (std::int32_t i = 0; i < best.bestCellCount[p]; ++i)
      if (!onList(best, static_cast<std::size_t>(heap[i].cell), heap[i].candidate.miniPic)) joining.push_back(heap[i]);
  }
  best.bestCells.reset();
  best.bestCellCount.reset();
  best.bandCells.reset();
  best.bandCellCount.reset();
  if (joining.empty()) return true;
  std::sort(joining.begin(), joining.end(), [](const CellPair& a, const CellPair& b) {
    return a.cell < b.cell || (a.cell == b.cell && candidateBefore(a.candidate, b.candidate));
  });
  std::vector<std::int32_t> slots, lengths;
  for (const CellPair& pair : joining) {
    if (slots.empty() || slots.back() != pair.cell) {
      slots.push_back(pair.cell);
      lengths.push_back(0);
    }
    ++lengths.back();
  }
  CandidateLists extra;
  if (!extra.make(slots.size(), lengths.data())) return false;
  std::size_t slot = 0;
  for (std::size_t k = 0; k < joining.size(); ++k) {
    if (k > 0 && joining[k].cell != joining[k - 1].cell) ++slot;
    Candidate candidate = joining[k].candidate;
    candidate.active = 1;
    extra.offer(slot, candidate);
  }
  extra.finish(run.pool);
  return best.lists.extend(slots.data(), slots.size(), extra, run.pool);
}

// Ends the run without a result when the best placement cannot be worked out.
void failRun(CompositionRun& run) {
  emitStatusf("%s", kNoMemory);
  run.runEnding.finished = true;
  run.runEnding.placementFailed = true;
  run.currentMiniPic = nullptr;
  run.releaseTables();  // the best placement's work goes with them
}

// A pricing sweep over the plan's cells, at the last solve's prices.
bool beginPricing(CompositionRun& run, BestPlacement& best, PricingPlan& plan) {
  const std::size_t count = plan.cells.size();
  best.priced = alignedArray<std::int32_t>(count);
  best.pricedFull = alignedArray<std::uint8_t>(count);
  // Room for what each slot may find: kPricedPerCell, or its targets.
  best.foundStart.resize(count + 1);
  std::size_t room = 0;
  for (std::size_t k = 0; k < count; ++k) {
    best.foundStart[k] = room;
    room += plan.full[k] ? static_cast<std::size_t>(kPricedPerCell) : plan.targetStart[k + 1] - plan.targetStart[k];
  }
  best.foundStart[count] = room;
  best.found = alignedArray<PricedPair>(room == 0 ? 1 : room);
  best.foundCount = alignedArray<std::int32_t>(count);
  best.foundBound = alignedArray<long long>(count);
  if (best.priced == nullptr || best.pricedFull == nullptr || best.found == nullptr || best.foundCount == nullptr ||
      best.foundBound == nullptr)
    return false;
  std::copy(plan.cells.begin(), plan.cells.end(), best.priced.get());
  std::copy(plan.full.begin(), plan.full.end(), best.pricedFull.get());
  best.targetStart = std::move(plan.targetStart);
  best.targets = std::move(plan.targets);
  best.targetNext.assign(best.targetStart.begin(), best.targetStart.end() - 1);
  // The places on each fully priced slot's list, ascending: sorted slot by slot on the pool.
  best.listedStart.assign(1, 0);
  for (std::size_t k = 0; k < count; ++k)
    best.listedStart.push_back(
        best.listedStart.back() +
        (plan.full[k] ? static_cast<std::size_t>(best.lists.count(static_cast<std::size_t>(plan.cells[k]))) : 0));
  best.listedPlaces.resize(best.listedStart.back());
  auto listRange = [&](int, std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      if (!plan.full[k]) continue;
      const auto cell = static_cast<std::size_t>(plan.cells[k]);
      const Candidate* list = best.lists.list(cell);
      std::int32_t* to = best.listedPlaces.data() + best.listedStart[k];
      for (std::int32_t i = 0; i < best.lists.count(cell); ++i) to[i] = list[i].miniPic;
      std::sort(to, to + best.lists.count(cell));
    }
  };
  runRangesOn(run.pool, count, listRange);
  best.listedNext.assign(best.listedStart.begin(), best.listedStart.end() - 1);
  std::fill(best.foundCount.get(), best.foundCount.get() + count, 0);
  std::fill(best.foundBound.get(), best.foundBound.get() + count, kNoBound);
  std::vector<long long> lambda(static_cast<std::size_t>(run.miniPicCount));
  for (std::size_t p = 0; p < lambda.size(); ++p) lambda[p] = best.prices.sink - best.prices.miniPic[p];
  best.pricesOfSweep.push_back(std::move(lambda));
  best.pricedCount = count;
  best.firstSweep = false;
  best.miniPic = run.database->head;
  best.place = 0;
  best.solving = false;
  ++best.pricingSweeps;
  return beginPass(run, best, 0);
}

// The end of a pricing sweep: what it found goes on the lists, the pairs of reduced cost 0
// or less active, and the cells take their new bounds. False when memory runs out;
// *lowering counts the pairs added of a reduced cost below 0, the only ones that could
// lower the sum (one of 0 leaves the last solve optimal).
bool endPricing(CompositionRun& run, BestPlacement& best, std::size_t* lowering) {
  *lowering = 0;
  std::size_t total = 0;
  for (std::size_t k = 0; k < best.pricedCount; ++k) total += static_cast<std::size_t>(best.foundCount[k]);
  bool done = true;
  if (total > 0) {
    CandidateLists extra;
    done = extra.make(best.pricedCount, best.foundCount.get());
    if (done) {
      // Each slot's pairs go to its own list: ranges of slots on the pool, each band counting
      // its own.
      const int bands = bandCount(run);
      std::vector<std::size_t> lowered(static_cast<std::size_t>(bands), 0);
      auto offerRange = [&](int band, std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) {
          const std::size_t cell = static_cast<std::size_t>(best.priced[k]);
          const PricedPair* pairs = best.found.get() + best.foundStart[k];
          for (std::int32_t i = 0; i < best.foundCount[k]; ++i) {
            Candidate candidate = pairs[i].candidate;
            const long long reduced = reducedCost(best.prices, cell, candidate);
            candidate.active = reduced <= 0 ? 1 : 0;
            lowered[static_cast<std::size_t>(band)] += reduced < 0 ? 1 : 0;
            extra.offer(k, candidate);
          }
        }
      };
      runRangesOn(run.pool, best.pricedCount, offerRange);
      for (const std::size_t count : lowered) *lowering += count;
      extra.finish(run.pool);
      done = best.lists.extend(best.priced.get(), best.pricedCount, extra, run.pool);
    }
  }
  if (done) {
    // A cell priced against every MiniPic takes its new bound; a targeted one keeps its own,
    // which still holds for the pairs off its list.
    const auto prices = static_cast<std::int32_t>(best.pricesOfSweep.size() - 1);
    for (std::size_t k = 0; k < best.pricedCount; ++k) {
      if (!best.pricedFull[k]) continue;
      best.bound[static_cast<std::size_t>(best.priced[k])] = best.foundBound[k];
      best.boundPrices[static_cast<std::size_t>(best.priced[k])] = prices;
    }
  }
  best.priced.reset();
  best.pricedFull.reset();
  best.targetStart.clear();
  best.targetNext.clear();
  best.targets.clear();
  best.listedStart.clear();
  best.listedNext.clear();
  best.listedPlaces.clear();
  best.listedPlaces.shrink_to_fit();
  best.found.reset();
  best.foundStart.clear();
  best.foundCount.reset();
  best.foundBound.reset();
  best.pricedCount = 0;
  return done;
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
  problem.emptyCost = std::int64_t{run.tileWidth} * run.tileHeight * 65536;  // a cell's start score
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

// Whether a cell of the last solve has no MiniPic for less than a real "none" costs: it
// stands in for a pair off its list.
bool standsIn(const CompositionRun& run, const BestPlacement& best, std::size_t cell) {
  return best.choice[cell] < 0 && best.offListCost[cell] < problemOf(run, best).emptyCost;
}

// Whether any cell of the last solve stands in so.
bool standsInForPairsOffList(const CompositionRun& run, const BestPlacement& best) {
  for (std::size_t c = 0; c < cellCount(run); ++c)
    if (standsIn(run, best, c)) return true;
  return false;
}

// The proof under the last solve's prices. A pair off a cell's list has
//   score + lambda_r(p) >= bound(c)   and   score >= firstBound(c),
// lambda_r being the prices of the sweep that made the bound, so its reduced cost
// score + lambda(p) - u(c) is above 0 unless both
//   lambda_r(p) - lambda(p) >= bound(c) - u(c)   and   firstBound(c) + lambda(p) <= u(c):
// its price must have fallen by the cell's slack. Those MiniPics are found from a list of
// the MiniPics by how far their price fell, most first; a cell with a few of them is
// targeted (only those pairs are scored), one with many, no slack or that stands in for
// pairs off its list is priced against every MiniPic.
void makePlan(const CompositionRun& run, const BestPlacement& best, PricingPlan& plan) {
  const std::size_t cells = cellCount(run);
  const std::size_t places = static_cast<std::size_t>(run.miniPicCount);
  const AssignmentPrices& now = best.prices;
  std::vector<long long> lambda(places);
  for (std::size_t p = 0; p < places; ++p) lambda[p] = now.sink - now.miniPic[p];
  using Fall = std::pair<long long, std::int32_t>;
  std::vector<std::vector<Fall>> fallen(best.pricesOfSweep.size());
  for (std::size_t c = 0; c < cells; ++c) {
    std::vector<Fall>& byFall = fallen[static_cast<std::size_t>(best.boundPrices[c])];
    if (best.bound[c] == kNoBound || !byFall.empty()) continue;
    const std::vector<long long>& then = best.pricesOfSweep[static_cast<std::size_t>(best.boundPrices[c])];
    for (std::size_t p = 0; p < places; ++p)
      if (hasRunOrientation(run, *run.miniPicsInOrder[p]))
        byFall.emplace_back(then[p] - lambda[p], static_cast<std::int32_t>(p));
    std::sort(byFall.begin(), byFall.end(), [](const Fall& a, const Fall& b) {
      return a.first > b.first || (a.first == b.first && a.second < b.second);
    });
  }
  // Each band plans a range of the cells; the plans join in cell order.
  std::vector<PricingPlan> parts(static_cast<std::size_t>(bandCount(run)));
  runRangesOn(run.pool, cellCount(run), [&](int band, std::size_t first, std::size_t last) {
    PricingPlan& part = parts[static_cast<std::size_t>(band)];
    std::vector<std::uint8_t> listed(places, 0);
    std::vector<std::int32_t> targets;
    for (std::size_t c = first; c < last; ++c) {
      const long long value = now.sink - now.cell[c];  // u(c)
      bool full = standsIn(run, best, c);
      targets.clear();
      if (!full && best.bound[c] != kNoBound && best.firstBound[c] != kNoBound) {
        const long long slack = best.bound[c] - value;
        const Candidate* list = best.lists.list(c);
        bool marked = false;
        std::size_t looked = 0;
        for (const Fall& fall : fallen[static_cast<std::size_t>(best.boundPrices[c])]) {
          if (fall.first < slack) break;
          const auto p = static_cast<std::size_t>(fall.second);
          if (++looked > kMostLooked) {
            full = true;
            break;
          }
          if (best.firstBound[c] + lambda[p] > value) continue;
          if (!marked) {
            for (std::int32_t i = 0; i < best.lists.count(c); ++i)
              listed[static_cast<std::size_t>(list[i].miniPic)] = 1;
            marked = true;
          }
          if (listed[p]) continue;
          if (targets.size() == kMostTargets) {
            full = true;
            break;
          }
          targets.push_back(fall.second);
        }
        if (marked)
          for (std::int32_t i = 0; i < best.lists.count(c); ++i) listed[static_cast<std::size_t>(list[i].miniPic)] = 0;
      }
      if (!full && targets.empty()) continue;
      part.cells.push_back(static_cast<std::int32_t>(c));
      part.full.push_back(full ? 1 : 0);
      if (!full) {
        std::sort(targets.begin(), targets.end());
        part.targets.insert(part.targets.end(), targets.begin(), targets.end());
      }
      part.targetStart.push_back(part.targets.size());
    }
  });
  plan.clear();
  for (const PricingPlan& part : parts) {
    const std::size_t base = plan.targets.size();
    plan.cells.insert(plan.cells.end(), part.cells.begin(), part.cells.end());
    plan.full.insert(plan.full.end(), part.full.begin(), part.full.end());
    plan.targets.insert(plan.targets.end(), part.targets.begin(), part.targets.end());
    for (std::size_t k = 1; k < part.targetStart.size(); ++k) plan.targetStart.push_back(base + part.targetStart[k]);
  }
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
      // which has no prices to guess from: the guess is made again after it.
      const long long highest = highestPrice(run, best);
      for (std::size_t c = 0; c < cells; ++c)
        best.offListCost[c] =
            best.bound[c] == kNoBound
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
  std::fill(lengths.get(), lengths.get() + cells, std::min(kListLength, best->oriented));
  if (!best->lists.make(cells, lengths.get())) return false;
  best->reach = static_cast<std::int32_t>(std::min<std::int64_t>(kMostReach, 2 * std::int64_t{best->uses} + 2));
  const std::size_t reach = static_cast<std::size_t>(best->reach);
  best->bestCells = alignedArray<CellPair>(static_cast<std::size_t>(run.miniPicCount) * reach + 1);
  best->bestCellCount = alignedArray<std::int32_t>(static_cast<std::size_t>(run.miniPicCount) + 1);
  const int bands = bandCount(run);
  best->bandCells = alignedArray<CellPair>(static_cast<std::size_t>(bands) * kMostFirstBlock * reach);
  best->bandCellCount = alignedArray<std::int32_t>(kMostBands * kMostFirstBlock);
  if (best->bestCells == nullptr || best->bestCellCount == nullptr || best->bandCells == nullptr ||
      best->bandCellCount == nullptr)
    return false;
  std::fill(best->bestCellCount.get(), best->bestCellCount.get() + run.miniPicCount, 0);
  const std::size_t tileBytes = static_cast<std::size_t>(run.tileWidth) * run.tileHeight * 4;
  if (!makeStepBuffers(tileBytes, tileBytes / 16, passCellCount(run, 0), &best->buffers)) return false;
  for (int band = 0; band < bands; ++band)
    if (!makeStepBuffers(tileBytes, tileBytes / 16, 0, &best->bandBuffers[band])) return false;
  best->miniPic = run.database->head;
  if (!beginPass(run, *best, 0)) best->solving = true;  // no cells: nothing to score
  run.best = std::move(best);
  return true;
}

namespace {

StepResult sweepStep(CompositionRun& run, BestPlacement& best) {
  StepResult result;
  const MiniPic* miniPic = best.miniPic;
  result.miniPic = miniPic;
  if (run.passCount != 1) emitStatusf("Processing: %s - Pass %i / %i", miniPic->name, best.pass + 1, run.passCount);
  else emitStatusf("Processing: %s", miniPic->name);
  // The step's block: the next MiniPics of the list, those of the run's orientation scored.
  const MiniPic* block[kMostBlock];
  std::int32_t places[kMostBlock];
  std::size_t count = 0;
  const std::size_t length = blockLength(run, best);
  const std::int32_t pass = best.pass;
  std::int32_t lastPlace = best.place;
  for (std::size_t k = 0; k < length && best.miniPic != nullptr; ++k) {
    if (hasRunOrientation(run, *best.miniPic)) {
      block[count] = best.miniPic;
      places[count++] = best.place;
    }
    lastPlace = best.place;
    best.miniPic = best.miniPic->next;
    ++best.place;
  }
  if (count > 0) {
    result.offered = true;
    scoreBlock(run, best, block, places, count);
  }
  RunProgress progress;
  progress.pass = pass + 1;
  progress.passCount = run.passCount;
  progress.miniPic = lastPlace + 1;
  progress.miniPicsPerPass = run.database->count;
  progress.placements = run.placements;

  if (best.miniPic == nullptr) {
    best.miniPic = run.database->head;
    best.place = 0;
    if (!beginPass(run, best, best.pass + 1)) best.solving = true;  // the sweep is over
  }
  run.currentMiniPic = best.miniPic;
  run.miniPicInPass = best.place;
  emitProgress(progress);
  return result;
}

}  // namespace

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
