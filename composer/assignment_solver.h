// The minimum-cost assignment of cells to MiniPics on the active pairs of the cells'
// candidate lists, with the prices that prove it, and the settling of ties among the
// assignments those prices allow.
//
// The problem: every cell gets one MiniPic of its active pairs or none, no MiniPic fills more
// than `uses` cells, and the sum of the cells' scores is the lowest possible, a cell without
// a MiniPic counting emptyCost. It is a minimum-cost flow (cells -> MiniPics -> a sink, and
// cells -> the sink for "none"), solved with LEMON's cost scaling (cost_scaling_flow.h) where
// the uses can fill every cell, otherwise with its network simplex. Either gives the dual
// prices: a price per node under which no arc has a negative reduced cost
// (score + price(cell) - price(MiniPic)) unless it is full. A MiniPic outside the network
// takes the sink's price, which keeps that true for it.
//
// Ties: only arcs with no positive reduced cost can carry an optimal assignment, and those
// with a negative one must stay full; any flow that keeps to that is optimal too. Among them
// the one with the lowest sum over the cells of (cells - c) x (the place of c's MiniPic, or
// the MiniPics' count for none) is taken, by a second flow: earlier cells weigh more, so a
// tie between two cells goes the earlier cell's way, and a tie between two MiniPics goes to
// the earlier in the database. A tie of that sum too is settled by the solver, the same
// way every time. It is the choice among all optimal assignments once no pair off the active
// ones has a reduced cost of 0 or less (best_placement.h makes sure of that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "composer/candidate_lists.h"

struct AssignmentProblem {
  const CandidateLists* lists = nullptr;  // per cell, in order; the active pairs are the arcs
  std::int32_t uses = 1;                  // the most cells one MiniPic may fill
  std::int64_t emptyCost = 0;             // the score of a cell without a MiniPic
  // When given (per cell), solveAssignment's "none" arc costs this instead: while a list is
  // not proven, "none" stands for the pairs off it, at the least they could cost, so that a
  // cell its list cannot serve does not drive the prices up to emptyCost. settleTies always
  // takes emptyCost.
  const long long* offListCost = nullptr;
  std::int32_t miniPicCount = 0;  // places in the database list
};

struct AssignmentPrices {
  std::vector<long long> cell;     // per cell
  std::vector<long long> miniPic;  // per database place
  long long sink = 0;
  long long highestMiniPic = 0;  // the highest of miniPic
};

// The reduced cost of a pair under the prices: what taking it would add to the sum.
inline long long reducedCost(const AssignmentPrices& prices, std::size_t cell, const Candidate& c) {
  return c.score + prices.cell[cell] - prices.miniPic[static_cast<std::size_t>(c.miniPic)];
}

enum class AssignmentOutcome {
  Optimal,  // the assignment on the active pairs and its prices
  Failed,   // no memory for the network (or the solver gave up)
};

// choice gets, per cell, the position of its MiniPic in its list, or -1 for none.
AssignmentOutcome solveAssignment(const AssignmentProblem& problem, std::int32_t* choice, AssignmentPrices* prices);

// Replaces choice (an optimal assignment under prices) by the one the tie rule picks among
// the optimal ones; leaves it as it is when the tie costs would not fit the solver's numbers.
AssignmentOutcome settleTies(const AssignmentProblem& problem, const AssignmentPrices& prices, std::int32_t* choice);
