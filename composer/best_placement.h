// The best placement (--placement best): instead of the acceptance rule, every cell gets the
// MiniPic that makes the sum of the cells' scores the lowest possible, no MiniPic filling more
// than the most uses allowed. Each pair is scored as the rule scores it: its best mode and
// mirroring. A cell left without a MiniPic counts its start score, hundreds of times any
// pair's score, so a cell goes without only when the uses leave no MiniPic for it (or, in
// theory, when filling it would make hundreds of other cells worse by the most a score can
// be).
//
// The run still goes in steps, and memory grows with the cells and the lists' length, never
// with cells x MiniPics. Below, a MiniPic's price lambda(p) and a cell's value u(c) are the
// dual prices of the last solve (lambda > 0 for a MiniPic in demand beyond its uses), and a
// pair's reduced cost is score + lambda(p) - u(c): what taking it would add to the sum.
//  1. Sweep: a step scores a few MiniPics against the cells of one pass; each cell keeps its
//     listLength best pairs and the lowest score it left off (candidate_lists.h), and each
//     MiniPic its few best cells, whose pairs join those cells' lists, so that every MiniPic
//     is on some list.
//  2. Solve: the assignment on the lists' active pairs (at first each list's best few and
//     the MiniPics' best cells), with its prices (assignment_solver.h, which goes on from
//     the last solve). Every pair of a list whose reduced cost is 0 or less becomes active;
//     one of 0 leaves the solve optimal, so only one below 0 calls for another solve, until
//     the assignment is the best of the lists. While a list is not proven, its cell's
//     "none" stands for the pairs off it, at a guess of what they cost (see solveOnLists),
//     so that a cell its list cannot serve does not drive the prices up to the start score
//     (where the uses can fill every cell; elsewhere cells go without in any case, and every
//     "none" is real).
//  3. Proof (makePlan). Each cell's list has two bounds: every pair off it has a score of
//     at least firstBound(c), the lowest score the first sweep left off, and a
//     score + lambda_r(p) of at least bound(c), lambda_r being the prices its list was last
//     priced under (0 for the first sweep). So a pair off the list can have a reduced cost
//     of 0 or less only if firstBound(c) + lambda(p) <= u(c) and its MiniPic's price has
//     fallen since lambda_r by bound(c) - u(c) or more. When no pair is left so, no cell
//     stands for pairs off its list and no inactive pair of the lists has a reduced cost of
//     0 or less, no pair anywhere could lower the sum: the assignment is the best of all,
//     not only of the lists, and no other optimal assignment uses a pair off them, so the
//     ties are settled among all of them.
//  4. Otherwise a pricing sweep looks at the cells left: a cell with a few such MiniPics
//     scores just those pairs and lists them all (its bounds stay); any other scores every
//     MiniPic again and adds the kPricedPerCell pairs off its list of the lowest
//     score + lambda(p) at today's prices, which also give the list its new bound. If none
//     of them has a reduced cost below 0 (and nothing else is pending), the last solve
//     stands and 3 is checked again under its prices; otherwise back to 2. Every round adds
//     pairs never listed before, so it ends.
//  5. The ties are settled and the last step paints every cell and completes the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "composer/assignment_solver.h"
#include "composer/candidate_lists.h"
#include "composer/composition_run.h"
#include "composer/offer.h"
#include "composer/pass_scoring.h"

// One of a MiniPic's best cells.
struct CellPair {
  std::int32_t cell;
  Candidate candidate;
};

// A pair a pricing sweep found, with its score + lambda(p).
struct PricedPair {
  long long effective;
  Candidate candidate;
};

struct BestPlacement {
  std::int32_t uses = 1;      // the most cells one MiniPic fills
  std::int32_t oriented = 0;  // MiniPics of the run's orientation
  CandidateLists lists;       // per cell, row-major
  // Per cell: the bound on the pairs off its list, the prices it holds under (an index of
  // pricesOfSweep; 0, all prices 0, for the first sweep), and what its "none" costs in a
  // solve while the list is not proven.
  AlignedArray<long long> bound;
  AlignedArray<std::int32_t> boundPrices;
  AlignedArray<long long> firstBound;  // the first sweep's bound, which holds for good
  AlignedArray<long long> offListCost;
  std::vector<std::vector<long long>> pricesOfSweep;  // lambda per database place
  AssignmentSolver solver;                            // goes on from one solve to the next
  AssignmentPrices prices;                            // of the last solve
  AlignedArray<std::int32_t> choice;                  // of the last solve: per cell, a list position or -1
  std::size_t pending = 0;  // pairs made active after the last solve with a reduced cost below 0

  // The sweep under way: MiniPics scored against the sweep's cells, pass by pass. The first
  // sweep fills `lists` for every cell and each MiniPic's `reach` best cells (a heap per
  // place, merged from what each piece of a step found); a pricing sweep looks at the cells
  // of `priced` (ascending) and keeps what it finds in `found`, kPricedPerCell a cell, with
  // the lowest score + lambda(p) it left off in foundBound.
  bool firstSweep = true;
  std::int32_t reach = 0;
  AlignedArray<CellPair> bestCells;
  AlignedArray<std::int32_t> bestCellCount;
  AlignedArray<CellPair> pieceCells;
  AlignedArray<std::int32_t> pieceCellCount;
  AlignedArray<std::int32_t> priced;
  std::size_t pricedCount = 0;
  // Per slot of a pricing sweep: whether it scores every MiniPic, or only its targets (from
  // targetStart[slot], ascending places; targetNext is how far the sweep has come).
  AlignedArray<std::uint8_t> pricedFull;
  std::vector<std::size_t> targetStart, targetNext;
  std::vector<std::int32_t> targets;
  // Per slot priced against every MiniPic, the places on its list in ascending order (from
  // listedStart[slot]) and how far the sweep has come through them (listedNext): the sweep
  // meets a slot's MiniPics in database order, so whether one is listed is a step or two.
  std::vector<std::size_t> listedStart, listedNext;
  std::vector<std::int32_t> listedPlaces;
  AlignedArray<PricedPair> found;
  std::vector<std::size_t> foundStart;  // per slot, where its pairs begin in found
  AlignedArray<std::int32_t> foundCount;
  AlignedArray<long long> foundBound;
  std::int32_t pass = 0;              // the pass of the sweep under way
  std::size_t passSlots[2] = {0, 0};  // the sweep's slots in that pass: [first, end)
  const MiniPic* miniPic = nullptr;   // the first MiniPic of the next step
  std::int32_t place = 0;             // its place in the list
  bool solving = false;               // the sweep is over: the next step solves

  // The scoring of the sweep's pass, made when the sweep's first step reaches the pass, and
  // the pass's slots cut into units (from units[i] to units[i + 1], counted from
  // passSlots[0]) that keep a group of the scorer's grain to one band. A pricing sweep's
  // scoring on the AVX-512 path is narrowed to its slots, in the order of scoredOrder
  // (position q is slot passSlots[0] + scoredOrder[q] and cell q of the scoring; empty when
  // not narrowed), so that its cells fill whole groups however few of the pass's it prices.
  PassScoring scoring;
  bool scoringReady = false;
  std::vector<std::uint32_t> scoredOrder;
  std::vector<std::size_t> units;
  std::vector<std::size_t> pieceUnits;  // per piece of a step (pieceCount), its first unit (cutPieces)

  int solves = 0;  // assignments solved
  int pricingSweeps = 0;
  StepBuffers buffers;           // the scores of the largest pass, and the painting's copies
  StepBuffers bandBuffers[256];  // each band's copy of the quick-info pixels of the MiniPic it scores
};

// Makes the best placement's tables for a run that has just been set up; false when memory
// runs out.
bool startBestPlacement(CompositionRun& run);

// One step of a run under the best placement (CompositionRun::step hands its steps here).
StepResult stepBestPlacement(CompositionRun& run);
