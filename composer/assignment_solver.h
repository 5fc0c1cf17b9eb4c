// The minimum-cost assignment of cells to MiniPics on the active pairs of the cells'
// candidate lists, with the prices that prove it, and the settling of ties among the
// assignments those prices allow.
//
// The problem: every cell gets one MiniPic of its active pairs or none, no MiniPic fills more
// than `uses` cells, and the sum of the cells' scores is the lowest possible, a cell without
// a MiniPic counting emptyCost. It is a minimum-cost flow (cells -> MiniPics -> a sink, and
// cells -> the sink for "none"), with its dual prices: a price per node under which no arc
// has a negative reduced cost (score + price(cell) - price(MiniPic)) unless it carries the
// flow. The solver (AssignmentSolver) keeps its assignment and prices from one solve to the
// next: the best placement solves again after adding pairs, and only the cells a new pair
// would serve better are set free and placed again, by shortest augmenting paths, so a
// solve costs what changed. Where a MiniPic fills a few cells at most and the uses can fill
// every cell, the free cells (every cell in the first solve) are placed in rounds, each
// search from all of them at once followed by as many paths as its prices allow
// (assignment_paths.cpp); the cells those leave, or all of them elsewhere, are placed one
// search a cell (where the MiniPics are few and fill many cells each, a search reaches
// the MiniPics from a MiniPic's cells through the least of their arcs to each), or, where
// too many are left, by a solve from nothing with LEMON's cost
// scaling (cost_scaling_flow.h, on the costs reduced by the last prices) where the uses can
// fill every cell, otherwise with its network simplex, and the solver goes on from that.
//
// Ties: only arcs with no positive reduced cost can carry an optimal assignment, and those
// with a negative one must stay full; any flow that keeps to that is optimal too. Among them
// the one with the lowest sum over the cells of (cells - c) x (the place of c's MiniPic, or
// the MiniPics' count for none) is taken, by a second flow (LEMON's network simplex) on those
// arcs alone: earlier cells weigh more, so a tie between two cells goes the earlier cell's
// way, and a tie between two MiniPics goes to the earlier in the database. A tie of that sum
// too is settled by the solver, the same way every time. It is the choice among all optimal
// assignments once no pair off the active ones has a reduced cost of 0 or less
// (best_placement.h makes sure of that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "composer/candidate_lists.h"

class WorkerPool;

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
  // When given, the solver makes its network, and the rounds' work cell by cell (sorting
  // the arcs, listing those of reduced cost 0), on its threads: the same work as on one.
  WorkerPool* pool = nullptr;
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

// Solves the assignment problem again and again as its lists grow, each solve starting
// from the last one's assignment and prices.
class AssignmentSolver {
 public:
  // When the rounds give way: after `firstProbeAfter` searches, and again each time their
  // count has doubled, one free cell is placed by a search of its own (a probe); once there
  // were `leastProbes`, where the probes' work on average (nodes reached, columns and arcs
  // looked at) times `probeWeight` is below the rounds' work per cell placed times
  // `roundsWeight`, the cells left are placed a search a cell (or from nothing, where many
  // are left). Measured on generated photos, where a cell the rounds placed cost under a
  // tenth of a probe, and on the sample portraits, where it cost about two; tests change
  // them to reach what follows the rounds.
  struct RoundLimits {
    std::uint64_t firstProbeAfter = 8;
    std::uint64_t leastProbes = 4;
    std::uint64_t probeWeight = 1;
    std::uint64_t roundsWeight = 2;
  };
  AssignmentSolver() = default;
  explicit AssignmentSolver(RoundLimits limits) : limits_(limits) {}

  // The optimal assignment on the active pairs: choice gets, per cell, the position of its
  // MiniPic in its list, or -1 for none. Between two solves pairs may be added to the lists,
  // made active, or made inactive unless the last solve chose them, and the cells' "none"
  // costs may change; the cells and MiniPics stay.
  AssignmentOutcome solve(const AssignmentProblem& problem, std::int32_t* choice, AssignmentPrices* prices);

 private:
  struct Search;
  struct ColumnLinks;
  struct Walk;
  struct Slack;
  struct ArcOrder;
  enum class Searched { Found, NoWayOut, Short };
  bool start(const AssignmentProblem& problem);
  void makeArcs(const AssignmentProblem& problem);
  void repair();
  void unmatch(std::int32_t cell);
  void detach(std::int32_t cell);
  void match(std::int32_t cell, std::int32_t column);
  bool byRounds() const;
  // The shortest augmenting paths (assignment_paths.cpp).
  bool placeFreeCells();
  bool placeEachFreeCell();
  void scanCell(std::int32_t cell, long long d, Search& search) const;
  Searched searchAndPrice(Search& search, std::int32_t* end, long long* moved = nullptr);
  bool searchWhole(Search& search, const std::vector<std::int32_t>& sources, const Slack* slack, std::int32_t* end,
                   long long* moved);
  void sortArcs(ArcOrder& order) const;
  void listTight(std::int32_t cell, Walk& walk, std::vector<std::pair<std::uint32_t, std::int32_t>>& tightArcs,
                 std::vector<std::int32_t>* into) const;
  void listAllTight(Walk& walk) const;
  void makeSlack(const std::vector<std::int32_t>& free, Slack& slack) const;
  void refreshSlack(const std::vector<std::int32_t>& free, Slack& slack) const;
  void shiftSlack(const Search& search, long long freeShift, long long mu, Slack& slack) const;
  void leaveFree(std::int32_t cell, Slack& slack) const;
  void reachFromFree(const std::vector<std::int32_t>& free, const Slack& slack, Search& search) const;
  void augment(std::int32_t end, const Search& search, ColumnLinks* links = nullptr);
  void linkColumn(std::int32_t column, ColumnLinks& links) const;
  void addToColumn(std::int32_t cell, std::int32_t column, ColumnLinks& links) const;
  void expandColumn(std::int32_t column, long long d, Search& search) const;
  void scanColumn(std::int32_t column, long long d, Search& search) const;
  bool linksPay() const;
  void enterCell(std::int32_t cell, Walk& walk) const;
  std::int32_t nextCellOf(std::int32_t column, Walk& walk) const;
  std::int32_t walkFrom(std::int32_t start, Walk& walk, Search& search) const;
  void output(const AssignmentProblem& problem, std::int32_t* choice, AssignmentPrices* prices);
  void adopt(const AssignmentProblem& problem, const std::int32_t* choice, const AssignmentPrices& prices);

  // Past this many cells to place one search a cell, a solve from nothing (LEMON's) is the
  // faster: 1500 with a few uses a MiniPic, down to 300 with hundreds (measured on generated
  // photos and on the sample portraits).
  static constexpr std::size_t kMostFreeToPlace = 1500;
  static constexpr std::size_t kLeastFreeToPlace = 300;
  static constexpr std::size_t kFreeToPlaceTimesUses = 12000;
  // The most uses a MiniPic may have for the free cells to be placed in rounds (byRounds).
  static constexpr std::int32_t kMostUsesForRounds = 8;
  // The most nodes (columns and the sink) a search a cell links its columns for
  // (ColumnLinks, assignment_paths.cpp): their table takes nodes x nodes x 12 bytes.
  static constexpr std::size_t kMostLinkedNodes = 1024;
  // With links, the cells to place one search a cell: this times the arcs over the nodes
  // squared (measured on the sample portraits in Small tiles, 235 nodes: a search a cell
  // and a solve from nothing cost the same at about 1,900 cells on 250,000 arcs and 3,900
  // on 660,000).
  static constexpr std::size_t kLinkedFreeToPlacePerArc = 256;

  RoundLimits limits_;
  WorkerPool* pool_ = nullptr;  // the problem's, during a solve: the rounds' per-cell work runs on it

  // Columns are the MiniPics by database place; column `sink` stands for the sink, which
  // also takes the cells that go without.
  std::int32_t cells_ = 0, columns_ = 0, sink_ = 0, uses_ = 1;
  bool started_ = false;
  // The active arcs of the current solve, per cell: targets (a column) and costs.
  std::vector<std::size_t> firstArc_;
  std::vector<std::int32_t> arcTarget_;
  std::vector<long long> arcCost_;
  std::vector<long long> noneCost_;
  // The flow: per cell its column (sink for none, -1 while it has none at all), and the
  // cells of each column as a linked list (sink's too); per column the cells sent on to the
  // sink (at least its cells: more while a column given up by a cell keeps its price).
  std::vector<std::int32_t> matched_, nextInColumn_, prevInColumn_, firstInColumn_;
  std::vector<std::int32_t> load_, sent_;
  std::int64_t shortfall_ = 0;       // how many more the sink must take
  std::vector<std::int32_t> owing_;  // the columns that have owed a use in this solve
  // Node prices: cells, then columns and the sink.
  std::vector<long long> cellPrice_, columnPrice_;
  std::vector<std::int32_t> freeCells_;
};

// Replaces choice (an optimal assignment under prices) by the one the tie rule picks among
// the optimal ones; leaves it as it is when the tie costs would not fit the solver's numbers.
AssignmentOutcome settleTies(const AssignmentProblem& problem, const AssignmentPrices& prices, std::int32_t* choice);
