// The assignment solver going on from one solve to the next: after pairs are added, made
// active or inactive, or a cell's "none" changes cost, a warm solve must reach the optimum
// (worked out here by LEMON's network simplex on its own network), with prices that prove
// it, whether it places the free cells in rounds, one search a cell or from nothing; and on a
// pool of threads it must do the same work, to the same assignment and prices.
#include "composer/assignment_solver.h"

#include <gtest/gtest.h>
#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "common/worker_pool.h"

namespace {

struct Case {
  std::int32_t cells;
  std::int32_t miniPics;
  std::int32_t uses;
  unsigned seeds = 12;
};

// A list per cell of distinct MiniPics with scores from a small range, so that ties are common.
std::vector<std::vector<Candidate>> randomPairs(const Case& c, std::mt19937& random, int perCell) {
  std::vector<std::vector<Candidate>> pairs(static_cast<std::size_t>(c.cells));
  std::uniform_int_distribution<int> score(0, 40);
  for (auto& list : pairs) {
    std::vector<std::int32_t> places(static_cast<std::size_t>(c.miniPics));
    for (std::int32_t p = 0; p < c.miniPics; ++p) places[static_cast<std::size_t>(p)] = p;
    std::shuffle(places.begin(), places.end(), random);
    places.resize(static_cast<std::size_t>(std::min(perCell, c.miniPics)));
    std::sort(places.begin(), places.end());
    for (std::int32_t p : places)
      list.push_back(Candidate{score(random), p, 0, 0, static_cast<std::uint8_t>(random() % 2)});
  }
  return pairs;
}

void makeLists(const std::vector<std::vector<Candidate>>& pairs, CandidateLists* lists) {
  std::vector<std::int32_t> lengths;
  for (const auto& list : pairs) lengths.push_back(static_cast<std::int32_t>(list.size()));
  ASSERT_TRUE(lists->make(pairs.size(), lengths.data()));
  for (std::size_t c = 0; c < pairs.size(); ++c)
    for (const Candidate& pair : pairs[c]) lists->offer(c, pair);
  lists->finish();
}

// Adds pairs not yet on the lists (active or not) to a few cells.
void addPairs(const Case& c, std::mt19937& random, CandidateLists* lists) {
  std::vector<std::int32_t> slots;
  std::vector<std::vector<Candidate>> extra;
  std::uniform_int_distribution<int> score(0, 40);
  for (std::int32_t cell = 0; cell < c.cells; ++cell) {
    if (random() % 3 != 0) continue;
    std::vector<Candidate> added;
    for (std::int32_t p = 0; p < c.miniPics; ++p) {
      const Candidate* list = lists->list(static_cast<std::size_t>(cell));
      const bool listed = std::any_of(list, list + lists->count(static_cast<std::size_t>(cell)),
                                      [&](const Candidate& x) { return x.miniPic == p; });
      if (!listed && random() % 4 == 0)
        added.push_back(Candidate{score(random), p, 0, 0, static_cast<std::uint8_t>(random() % 3 != 0)});
    }
    if (added.empty()) continue;
    slots.push_back(cell);
    extra.push_back(added);
  }
  if (slots.empty()) return;
  CandidateLists more;
  makeLists(extra, &more);
  ASSERT_TRUE(lists->extend(slots.data(), slots.size(), more));
}

void activateSome(std::mt19937& random, CandidateLists* lists) {
  for (std::size_t cell = 0; cell < lists->lists(); ++cell)
    for (std::int32_t i = 0; i < lists->count(cell); ++i)
      if (random() % 5 == 0) lists->list(cell)[i].active = 1;
}

// Takes some pairs the last solve did not choose out of the network again.
void deactivateSome(std::mt19937& random, const std::vector<std::int32_t>& choice, CandidateLists* lists) {
  for (std::size_t cell = 0; cell < lists->lists(); ++cell)
    for (std::int32_t i = 0; i < lists->count(cell); ++i)
      if (i != choice[cell] && random() % 4 == 0) lists->list(cell)[i].active = 0;
}

long long noneCostOf(const AssignmentProblem& problem, std::size_t cell) {
  return problem.offListCost != nullptr ? problem.offListCost[cell] : problem.emptyCost;
}

// The sum the assignment costs; checks it is an assignment on the active pairs within the uses.
long long checkedCost(const AssignmentProblem& problem, const std::vector<std::int32_t>& choice) {
  const CandidateLists& lists = *problem.lists;
  std::vector<std::int32_t> uses(static_cast<std::size_t>(problem.miniPicCount), 0);
  long long sum = 0;
  for (std::size_t cell = 0; cell < lists.lists(); ++cell) {
    if (choice[cell] < 0) {
      sum += noneCostOf(problem, cell);
      continue;
    }
    EXPECT_LT(choice[cell], lists.count(cell));
    const Candidate& pair = lists.list(cell)[choice[cell]];
    EXPECT_TRUE(pair.active) << "cell " << cell;
    sum += pair.score;
    EXPECT_LE(++uses[static_cast<std::size_t>(pair.miniPic)], problem.uses) << "MiniPic " << pair.miniPic;
  }
  return sum;
}

// The optimum of the problem, by a flow of its own: cells -> MiniPics (the active pairs) ->
// a sink, and each cell's "none" to the sink.
long long optimum(const AssignmentProblem& problem) {
  using Graph = lemon::SmartDigraph;
  const CandidateLists& lists = *problem.lists;
  Graph g;
  std::vector<Graph::Node> cell, miniPic;
  for (std::size_t c = 0; c < lists.lists(); ++c) cell.push_back(g.addNode());
  for (std::int32_t p = 0; p < problem.miniPicCount; ++p) miniPic.push_back(g.addNode());
  const Graph::Node sink = g.addNode();
  Graph::ArcMap<int> upper(g);
  Graph::ArcMap<long long> cost(g);
  Graph::NodeMap<int> supply(g, 0);
  auto arc = [&](Graph::Node from, Graph::Node to, int most, long long price) {
    const Graph::Arc a = g.addArc(from, to);
    upper[a] = most;
    cost[a] = price;
  };
  for (std::size_t c = 0; c < lists.lists(); ++c) {
    for (std::int32_t i = 0; i < lists.count(c); ++i)
      if (lists.list(c)[i].active)
        arc(cell[c], miniPic[static_cast<std::size_t>(lists.list(c)[i].miniPic)], 1, lists.list(c)[i].score);
    arc(cell[c], sink, 1, noneCostOf(problem, c));
    supply[cell[c]] = 1;
  }
  for (const Graph::Node p : miniPic) arc(p, sink, problem.uses, 0);
  supply[sink] = -static_cast<int>(lists.lists());
  using Simplex = lemon::NetworkSimplex<Graph, int, long long>;
  Simplex simplex(g);
  simplex.upperMap(upper).costMap(cost).supplyMap(supply);
  EXPECT_EQ(simplex.run(), Simplex::OPTIMAL);
  return simplex.totalCost();
}

// The prices prove the assignment optimal: no active pair or "none" of a negative reduced
// cost, the chosen ones of none above 0, and a MiniPic priced above the sink only when full.
void expectProven(const AssignmentProblem& problem, const std::vector<std::int32_t>& choice,
                  const AssignmentPrices& prices) {
  const CandidateLists& lists = *problem.lists;
  std::vector<std::int32_t> uses(static_cast<std::size_t>(problem.miniPicCount), 0);
  for (std::size_t cell = 0; cell < lists.lists(); ++cell) {
    for (std::int32_t i = 0; i < lists.count(cell); ++i) {
      const Candidate& pair = lists.list(cell)[i];
      if (!pair.active) continue;
      const long long reduced = reducedCost(prices, cell, pair);
      if (i == choice[cell]) {
        EXPECT_LE(reduced, 0) << "cell " << cell;
        ++uses[static_cast<std::size_t>(pair.miniPic)];
      } else {
        EXPECT_GE(reduced, 0) << "cell " << cell << " MiniPic " << pair.miniPic;
      }
    }
    const long long none = noneCostOf(problem, cell) + prices.cell[cell] - prices.sink;
    if (choice[cell] < 0) {
      EXPECT_LE(none, 0) << "cell " << cell;
    } else {
      EXPECT_GE(none, 0) << "cell " << cell;
    }
  }
  for (std::int32_t p = 0; p < problem.miniPicCount; ++p) {
    const long long lambda = prices.sink - prices.miniPic[static_cast<std::size_t>(p)];
    EXPECT_GE(lambda, 0) << "MiniPic " << p;
    if (lambda > 0) {
      EXPECT_EQ(uses[static_cast<std::size_t>(p)], problem.uses) << "MiniPic " << p;
    }
  }
}

TEST(AssignmentSolverTest, WarmSolvesReachTheOptimum) {
  const Case cases[] = {
      {30, 40, 1},         // more MiniPics than cells: in rounds
      {40, 25, 2},         // the uses just fill the cells: in rounds
      {36, 12, 3},         // the uses fill the cells to the last: in rounds
      {50, 8, 10},         // few MiniPics, many uses each: one search a cell, or from nothing
      {24, 6, 1},          // most cells must go without: one search a cell, or from nothing
      {1700, 1800, 1, 1},  // thousands of cells in rounds
  };
  // The rounds as they are, and giving way after their first search.
  const AssignmentSolver::RoundLimits limits[] = {{}, {1, 1, 0}};
  WorkerPool pool(4);
  for (const Case& c : cases) {
    for (const AssignmentSolver::RoundLimits& limit : limits) {
      for (unsigned seed = 1; seed <= c.seeds; ++seed) {
        SCOPED_TRACE(testing::Message() << c.cells << " cells, " << c.miniPics << " MiniPics, " << c.uses
                                        << " uses, seed " << seed << ", probe weight " << limit.probeWeight);
        std::mt19937 random(seed);
        CandidateLists lists;
        makeLists(randomPairs(c, random, 4), &lists);
        activateSome(random, &lists);
        std::vector<long long> offList(static_cast<std::size_t>(c.cells));
        AssignmentProblem problem;
        problem.lists = &lists;
        problem.uses = c.uses;
        problem.emptyCost = 1000;
        problem.miniPicCount = c.miniPics;
        problem.offListCost = offList.data();
        AssignmentSolver warm(limit), pooled(limit);
        AssignmentProblem onPool = problem;
        onPool.pool = &pool;
        AssignmentPrices last;  // the last round's prices, which a solve from nothing may start from
        for (int round = 0; round < 6; ++round) {
          // "none" costs that rise and fall from round to round, at times the real one.
          std::uniform_int_distribution<int> noneCost(10, 80);
          for (long long& cost : offList) cost = random() % 6 == 0 ? problem.emptyCost : noneCost(random);
          const long long best = optimum(problem);
          std::vector<std::int32_t> choice(static_cast<std::size_t>(c.cells));
          AssignmentPrices prices;
          ASSERT_EQ(warm.solve(problem, choice.data(), &prices), AssignmentOutcome::Optimal);
          EXPECT_EQ(checkedCost(problem, choice), best) << "round " << round;
          expectProven(problem, choice, prices);
          std::vector<std::int32_t> pooledChoice(choice.size());
          AssignmentPrices pooledPrices;
          ASSERT_EQ(pooled.solve(onPool, pooledChoice.data(), &pooledPrices), AssignmentOutcome::Optimal);
          EXPECT_EQ(pooledChoice, choice) << "round " << round;
          EXPECT_EQ(pooledPrices.cell, prices.cell) << "round " << round;
          EXPECT_EQ(pooledPrices.miniPic, prices.miniPic) << "round " << round;
          // A first solve, given prices (the last round's, or any), reaches the optimum too.
          if (round == 3)
            for (long long& price : last.cell) price = static_cast<long long>(random() % 200) - 100;
          if (round > 0) {
            std::vector<std::int32_t> started(choice.size());
            AssignmentSolver fromPrices(limit);
            ASSERT_EQ(fromPrices.solve(problem, started.data(), &last), AssignmentOutcome::Optimal);
            EXPECT_EQ(checkedCost(problem, started), best) << "round " << round;
            expectProven(problem, started, last);
          }
          last = prices;
          if (round % 2 == 1) deactivateSome(random, choice, &lists);
          addPairs(c, random, &lists);
          activateSome(random, &lists);
        }
      }
    }
  }
}

}  // namespace
