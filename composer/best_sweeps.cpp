// The best placement's sweeps (best_placement.h): MiniPics scored against the sweep's cells
// in steps. The first sweep fills every cell's list and each MiniPic's best cells; a pricing
// sweep scores again what the proof's plan leaves open (best_proof.cpp) and keeps what it
// finds, to go on the lists at its end.
//
// A sweep step scores a block of MiniPics against the sweep's cells of a pass on the pool,
// through the composer's pass scoring on the run's kernel path: the cells are cut into
// pieces, so that no group of the scorer's grain is split, and the band that takes a piece
// keeps its cells' lists (or what it finds for them) itself, MiniPic after MiniPic in
// database order, so everything is the same whichever band takes which piece, and on every
// thread count and path.
#include <algorithm>
#include <atomic>
#include <climits>

#include "common/engine_events.h"
#include "common/worker_pool.h"
#include "composer/best_placement_parts.h"
#include "composer/pass_bands.h"
#include "composer/pass_scoring.h"

namespace {

std::size_t cellOfSlot(const BestPlacement& best, std::size_t slot) {
  return best.firstSweep ? slot : static_cast<std::size_t>(best.priced[slot]);
}

}  // namespace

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

namespace {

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
// off), and the MiniPic's best cells of the piece likewise (met in cell order).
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

// A step's MiniPics: enough to give each band some 262,144 pairs a step (some 30
// milliseconds, still a short step for a caller that shows each), at most kMostBlock
// (kMostFirstBlock in the first sweep, whose pieces keep each MiniPic's best cells). Each
// step waits for the pool's threads to wake and for its last piece: with steps of 65,536
// pairs that cost the sweeps at 20,000 MiniPics a fifth of their time.
constexpr std::size_t kPairsPerBand = 262144;
constexpr std::size_t kMostBlock = 1024;

std::size_t blockLength(const CompositionRun& run, const BestPlacement& best) {
  const std::size_t cells = best.passSlots[1] - best.passSlots[0];
  const std::size_t most = best.firstSweep ? kMostFirstBlock : kMostBlock;
  const std::size_t pairs = kPairsPerBand * static_cast<std::size_t>(bandCount(run));
  return std::max<std::size_t>(1, std::min(most, pairs / std::max<std::size_t>(cells, 1)));
}

CellPair* pieceCellsOf(BestPlacement& best, std::size_t piece, std::size_t k) {
  return best.pieceCells.get() + (piece * kMostFirstBlock + k) * static_cast<std::size_t>(best.reach);
}

// Cuts the pass's units into pieces (pieceUnits[i] to pieceUnits[i + 1]) of about the same
// work each: a unit with a slot priced against every MiniPic scores every MiniPic (as every
// unit of the first sweep), one of targeted slots only their targets, so cutting by count
// would leave the bands of targeted units idle while the others work.
void cutPieces(const CompositionRun& run, BestPlacement& best) {
  const std::size_t unitCount = best.units.size() - 1;
  const auto pieces = static_cast<std::size_t>(pieceCount(run));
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
  best.pieceUnits.assign(pieces + 1, unitCount);
  std::size_t u = 0;
  for (std::size_t i = 0; i < pieces; ++i) {
    const long double share = work[unitCount] * static_cast<long double>(i) / static_cast<long double>(pieces);
    while (u < unitCount && work[u] < share) ++u;
    best.pieceUnits[i] = u;
  }
}

// Makes the pass's scoring ready once the sweep reaches it: its cell table and terms, and
// its slots cut into units no piece splits, each the slots of one group of the scorer's grain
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
  cutPieces(run, best);
  best.scoringReady = true;
}

// Scores the block's MiniPics (of the run's orientation, at places[k] of the list) against
// the sweep's cells of best.pass. The bands take the pieces one after another, each going
// through the MiniPics in order, so every cell meets them in database order.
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
  if (best.firstSweep)
    std::fill(best.pieceCellCount.get(), best.pieceCellCount.get() + (best.pieceUnits.size() - 1) * kMostFirstBlock, 0);

  const std::int32_t* scores = best.buffers.scores;
  const std::int32_t* lowest = best.buffers.lowest;
  const std::uint8_t* mirrored = best.buffers.mirrored;
  const std::size_t* units = best.units.data();
  auto work = [&](int band, std::size_t piece) {
    const std::size_t from = units[best.pieceUnits[piece]], to = units[best.pieceUnits[piece + 1]];
    if (from == to) return;
    // The band's own copy of the MiniPic's quick-info pixels (a sweep only scores), and the
    // pass's score rows, of which it writes only those of the piece's groups.
    StepBuffers view;
    view.pristineQuick = best.bandBuffers[band].pristineQuick;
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
      prepareScoringOffer(pass, *block[k], places[k], view, quickHueInfo, &offer);
      // The MiniPic's best cells of this piece (first sweep), or its price (a pricing sweep).
      CellPair* bestCells = best.firstSweep ? pieceCellsOf(best, piece, k) : nullptr;
      std::int32_t* bestCount = best.firstSweep ? &best.pieceCellCount[piece * kMostFirstBlock + k] : nullptr;
      const long long price = best.firstSweep ? 0 : best.pricesOfSweep.back()[static_cast<std::size_t>(places[k])];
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
  const std::size_t pieces = best.pieceUnits.size() - 1;
  const int bands = bandCount(run);
  if (bands > 1 && unitCount > 1) {
    std::atomic<std::size_t> next{0};
    run.pool->runBands(bands, [&](int band) {
      for (std::size_t piece; (piece = next.fetch_add(1, std::memory_order_relaxed)) < pieces;) work(band, piece);
    });
  } else {
    for (std::size_t piece = 0; piece < pieces; ++piece) work(0, piece);
  }
  if (!best.firstSweep) return;
  // Each MiniPic's best cells of every piece; the heap keeps the same ones whatever the pieces.
  for (std::size_t k = 0; k < count; ++k) {
    CellPair* heap = best.bestCells.get() + static_cast<std::size_t>(places[k]) * static_cast<std::size_t>(best.reach);
    for (std::size_t piece = 0; piece < pieces; ++piece) {
      const CellPair* found = pieceCellsOf(best, piece, k);
      for (std::int32_t i = 0; i < best.pieceCellCount[piece * kMostFirstBlock + k]; ++i)
        keepBestCell(heap, best.bestCellCount[places[k]], best.reach, found[i]);
    }
  }
}

}  // namespace

bool endFirstSweep(CompositionRun& run, BestPlacement& best) {
  const std::size_t cells = cellCount(run);
  best.lists.finish(run.pool);
  const std::int32_t firstActive = std::max(kFirstActive, listLength(best.oriented, best.uses) / kFirstActiveShare);
  for (std::size_t c = 0; c < cells; ++c) {
    Candidate* list = best.lists.list(c);
    for (std::int32_t i = 0; i < best.lists.count(c) && i < firstActive; ++i) list[i].active = 1;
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
  best.pieceCells.reset();
  best.pieceCellCount.reset();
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
