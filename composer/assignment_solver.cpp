// The best assignment on the active pairs, by shortest augmenting paths from the last solve
// (assignment_paths.cpp) or by LEMON from nothing, and the second flow that settles ties by
// LEMON's network simplex (see assignment_solver.h). Cells are placed in cell order and arcs
// looked at in list order, and the ties' network is made in cell order, then database
// order, so every run meets the same work.
#include "composer/assignment_solver.h"

#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <utility>

#include "common/worker_pool.h"
#include "composer/cost_scaling_flow.h"

namespace {

using Graph = lemon::SmartDigraph;
using Simplex = lemon::NetworkSimplex<Graph, int, long long>;

// The network of the active pairs. Cell c is node c; its arcs, one per active pair in list
// order and then its "none" arc, come in cell order. The MiniPics with an active pair follow
// the cells as nodes, in database order, then the sink; the MiniPics' arcs to the sink come
// last, in the same order.
struct Network {
  Graph graph;
  std::vector<int> firstArc;              // per cell, and one past the last cell's arcs
  std::vector<std::int32_t> arcEntry;     // per cell arc: the list position, -1 for "none"
  std::vector<std::int32_t> nodeOfPlace;  // per database place: its node, or -1
  std::vector<std::int32_t> placeOfNode;  // per MiniPic node, counted from the first
  int sink = 0;
  int firstSinkArc = 0;
};

void addGraph(const AssignmentProblem& problem, Network* net);

// The network's nodes and arcs, and its LEMON graph: a cell's arcs are the active pairs for
// which `keep` holds, and its "none".
template <typename Keep>
void buildNetwork(const AssignmentProblem& problem, Keep keep, Network* net, bool withGraph = true) {
  const CandidateLists& lists = *problem.lists;
  const std::size_t cells = lists.lists();
  net->nodeOfPlace.assign(static_cast<std::size_t>(problem.miniPicCount), -1);
  std::size_t arcs = cells;
  for (std::size_t c = 0; c < cells; ++c)
    for (std::int32_t i = 0; i < lists.count(c); ++i)
      if (lists.list(c)[i].active && keep(c, lists.list(c)[i])) {
        ++arcs;
        net->nodeOfPlace[static_cast<std::size_t>(lists.list(c)[i].miniPic)] = 0;
      }
  for (std::int32_t place = 0; place < problem.miniPicCount; ++place)
    if (net->nodeOfPlace[static_cast<std::size_t>(place)] == 0) {
      net->nodeOfPlace[static_cast<std::size_t>(place)] = static_cast<std::int32_t>(cells + net->placeOfNode.size());
      net->placeOfNode.push_back(place);
    }
  const std::size_t miniPicNodes = net->placeOfNode.size();
  // LEMON counts nodes and arcs in int.
  if (cells + miniPicNodes + 1 > static_cast<std::size_t>(INT32_MAX / 2) ||
      arcs + miniPicNodes > static_cast<std::size_t>(INT32_MAX / 2))
    throw std::bad_alloc();

  net->sink = static_cast<int>(cells + miniPicNodes);
  net->firstArc.resize(cells + 1);
  net->arcEntry.reserve(arcs);
  for (std::size_t c = 0; c < cells; ++c) {
    net->firstArc[c] = static_cast<int>(net->arcEntry.size());
    for (std::int32_t i = 0; i < lists.count(c); ++i)
      if (lists.list(c)[i].active && keep(c, lists.list(c)[i])) net->arcEntry.push_back(i);
    net->arcEntry.push_back(-1);
  }
  net->firstArc[cells] = static_cast<int>(net->arcEntry.size());
  net->firstSinkArc = net->firstArc[cells];
  if (withGraph) addGraph(problem, net);
}

// The LEMON graph of a network buildNetwork made.
void addGraph(const AssignmentProblem& problem, Network* net) {
  const CandidateLists& lists = *problem.lists;
  const std::size_t cells = lists.lists();
  const std::size_t miniPicNodes = net->placeOfNode.size();
  const std::size_t arcs = net->arcEntry.size();
  Graph& g = net->graph;
  g.reserveNode(static_cast<int>(cells + miniPicNodes + 1));
  g.reserveArc(static_cast<int>(arcs + miniPicNodes));  // arcEntry holds the "none" arcs too
  for (std::size_t n = 0; n < cells + miniPicNodes + 1; ++n) g.addNode();
  for (std::size_t c = 0; c < cells; ++c) {
    const Graph::Node from = g.nodeFromId(static_cast<int>(c));
    for (int arc = net->firstArc[c]; arc < net->firstArc[c + 1]; ++arc) {
      const std::int32_t entry = net->arcEntry[static_cast<std::size_t>(arc)];
      g.addArc(from, entry < 0
                         ? g.nodeFromId(net->sink)
                         : g.nodeFromId(net->nodeOfPlace[static_cast<std::size_t>(lists.list(c)[entry].miniPic)]));
    }
  }
  for (std::size_t k = 0; k < miniPicNodes; ++k)
    g.addArc(g.nodeFromId(static_cast<int>(cells + k)), g.nodeFromId(net->sink));
}

// A price per node of the network: the cells', the MiniPics' and the sink's of `prices` (the
// last solve's), or none when prices are not of this problem's cells and MiniPics.
std::vector<long long> nodePrices(const AssignmentProblem& problem, const Network& net,
                                  const AssignmentPrices& prices) {
  const std::size_t cells = problem.lists->lists();
  if (prices.cell.size() != cells || prices.miniPic.size() != static_cast<std::size_t>(problem.miniPicCount)) return {};
  std::vector<long long> price(prices.cell);
  for (const std::int32_t place : net.placeOfNode) price.push_back(prices.miniPic[static_cast<std::size_t>(place)]);
  price.push_back(prices.sink);
  return price;
}

// The network's arcs as a plain list for the cost scaling, in the same order, with the costs
// and uses fillCosts gives them (the "none" arcs at offListCost where given), each cost
// reduced by `price` (per node, when not empty): cost + price(source) - price(target). That
// changes every flow's cost by the same sum, so the best flows are the same, and with the
// last solve's prices most costs are near 0: the cost scaling, which starts from the
// largest, needs fewer phases.
FlowNetwork plainNetwork(const AssignmentProblem& problem, const Network& net, const std::vector<long long>& price) {
  const CandidateLists& lists = *problem.lists;
  const std::size_t cells = lists.lists();
  const std::size_t miniPicNodes = net.placeOfNode.size();
  const std::size_t arcs = net.arcEntry.size() + miniPicNodes;
  FlowNetwork plain;
  plain.nodes = net.sink + 1;
  plain.source.reserve(arcs);
  plain.target.reserve(arcs);
  plain.upper.reserve(arcs);
  plain.cost.reserve(arcs);
  for (std::size_t c = 0; c < cells; ++c)
    for (int arc = net.firstArc[c]; arc < net.firstArc[c + 1]; ++arc) {
      const std::int32_t entry = net.arcEntry[static_cast<std::size_t>(arc)];
      plain.source.push_back(static_cast<int>(c));
      plain.upper.push_back(1);
      if (entry < 0) {
        plain.target.push_back(net.sink);
        plain.cost.push_back(problem.offListCost != nullptr ? problem.offListCost[c] : problem.emptyCost);
      } else {
        const Candidate& pair = lists.list(c)[entry];
        plain.target.push_back(net.nodeOfPlace[static_cast<std::size_t>(pair.miniPic)]);
        plain.cost.push_back(pair.score);
      }
    }
  for (std::size_t k = 0; k < miniPicNodes; ++k) {
    plain.source.push_back(static_cast<int>(cells + k));
    plain.target.push_back(net.sink);
    plain.upper.push_back(problem.uses);
    plain.cost.push_back(0);
  }
  if (!price.empty())
    for (std::size_t a = 0; a < arcs; ++a)
      plain.cost[a] +=
          price[static_cast<std::size_t>(plain.source[a])] - price[static_cast<std::size_t>(plain.target[a])];
  plain.supply.assign(static_cast<std::size_t>(plain.nodes), 0);
  std::fill(plain.supply.begin(), plain.supply.begin() + static_cast<std::ptrdiff_t>(cells), 1);
  plain.supply[static_cast<std::size_t>(net.sink)] = -static_cast<int>(cells);
  return plain;
}

// The cells' supply of one each, and the sink's demand for all of them.
void fillSupply(const Network& net, std::size_t cells, Graph::NodeMap<int>& supply) {
  const Graph& g = net.graph;
  for (std::size_t c = 0; c < cells; ++c) supply.set(g.nodeFromId(static_cast<int>(c)), 1);
  supply.set(g.nodeFromId(net.sink), -static_cast<int>(cells));
}

// The score of each arc (the "none" arcs at offListCost where given) and the uses of each
// MiniPic's arc.
void fillCosts(const AssignmentProblem& problem, const Network& net, Graph::ArcMap<int>& upper,
               Graph::ArcMap<long long>& cost) {
  const CandidateLists& lists = *problem.lists;
  const Graph& g = net.graph;
  const std::size_t cells = lists.lists();
  for (std::size_t c = 0; c < cells; ++c) {
    const long long none = problem.offListCost != nullptr ? problem.offListCost[c] : problem.emptyCost;
    for (int arc = net.firstArc[c]; arc < net.firstArc[c + 1]; ++arc) {
      const std::int32_t entry = net.arcEntry[static_cast<std::size_t>(arc)];
      upper.set(g.arcFromId(arc), 1);
      cost.set(g.arcFromId(arc), entry < 0 ? none : lists.list(c)[entry].score);
    }
  }
  for (std::size_t k = 0; k < net.placeOfNode.size(); ++k) {
    upper.set(g.arcFromId(net.firstSinkArc + static_cast<int>(k)), problem.uses);
    cost.set(g.arcFromId(net.firstSinkArc + static_cast<int>(k)), 0);
  }
}

// flow: per arc of the network.
void readChoice(const Network& net, std::size_t cells, const std::vector<int>& flow, std::int32_t* choice) {
  for (std::size_t c = 0; c < cells; ++c) {
    choice[c] = -1;
    for (int arc = net.firstArc[c]; arc < net.firstArc[c + 1]; ++arc)
      if (flow[static_cast<std::size_t>(arc)] > 0) choice[c] = net.arcEntry[static_cast<std::size_t>(arc)];
  }
}

std::vector<int> flowOf(const Network& net, const Simplex& simplex) {
  std::vector<int> flow(static_cast<std::size_t>(net.graph.arcNum()));
  for (int arc = 0; arc < net.graph.arcNum(); ++arc)
    flow[static_cast<std::size_t>(arc)] = simplex.flow(net.graph.arcFromId(arc));
  return flow;
}

// The minimum-cost flow of the network (with its graph) and its node potentials by network
// simplex; false when there is no solution.
bool simplexFlow(const Network& net, const Graph::ArcMap<int>& upper, const Graph::ArcMap<long long>& cost,
                 const Graph::NodeMap<int>& supply, std::vector<int>* flow, std::vector<long long>* potential) {
  const Graph& g = net.graph;
  Simplex simplex(g);
  simplex.upperMap(upper).costMap(cost).supplyMap(supply);
  if (simplex.run() != Simplex::OPTIMAL) return false;
  *flow = flowOf(net, simplex);
  potential->resize(static_cast<std::size_t>(g.nodeNum()));
  for (int n = 0; n < g.nodeNum(); ++n) (*potential)[static_cast<std::size_t>(n)] = simplex.potential(g.nodeFromId(n));
  return true;
}

// The assignment from nothing, by LEMON; *prices, when they are of this problem (the last
// solve's), only speed the cost scaling up.
AssignmentOutcome solveFromScratch(const AssignmentProblem& problem, std::int32_t* choice, AssignmentPrices* prices) {
  const std::size_t cells = problem.lists->lists();
  Network net;
  buildNetwork(
      problem, [](std::size_t, const Candidate&) { return true; }, &net, false);
  std::vector<int> flow;
  std::vector<long long> potential;
  // Cost scaling is the faster where the MiniPics' uses can fill every cell; where most cells
  // must go without (a low --max-uses), their costly "none" arcs make the network simplex
  // the faster, as it is where the scaled costs would not fit. Every cell may go without a
  // MiniPic, so the problem always has a solution.
  FlowOutcome outcome = FlowOutcome::TooLarge;
  if (static_cast<long double>(problem.uses) * static_cast<long double>(net.placeOfNode.size()) >=
      static_cast<long double>(cells)) {
    const std::vector<long long> price = nodePrices(problem, net, *prices);
    outcome = costScalingFlow(plainNetwork(problem, net, price), &flow, &potential);
    // Potentials of the reduced costs are potentials of the costs less the prices.
    if (outcome == FlowOutcome::Optimal && !price.empty())
      for (std::size_t n = 0; n < potential.size(); ++n) potential[n] += price[n];
  }
  if (outcome == FlowOutcome::Failed) return AssignmentOutcome::Failed;
  if (outcome == FlowOutcome::TooLarge) {
    addGraph(problem, &net);
    const Graph& g = net.graph;
    Graph::ArcMap<int> upper(g);
    Graph::ArcMap<long long> cost(g);
    Graph::NodeMap<int> supply(g, 0);
    fillCosts(problem, net, upper, cost);
    fillSupply(net, cells, supply);
    if (!simplexFlow(net, upper, cost, supply, &flow, &potential)) return AssignmentOutcome::Failed;
  }
  readChoice(net, cells, flow, choice);

  prices->cell.assign(potential.begin(), potential.begin() + static_cast<std::ptrdiff_t>(cells));
  prices->sink = potential[static_cast<std::size_t>(net.sink)];
  prices->miniPic.assign(static_cast<std::size_t>(problem.miniPicCount), prices->sink);
  prices->highestMiniPic = prices->sink;
  for (std::size_t k = 0; k < net.placeOfNode.size(); ++k) {
    const long long price = potential[cells + k];
    prices->miniPic[static_cast<std::size_t>(net.placeOfNode[k])] = price;
    prices->highestMiniPic = std::max(prices->highestMiniPic, price);
  }
  return AssignmentOutcome::Optimal;
}

AssignmentOutcome ties(const AssignmentProblem& problem, const AssignmentPrices& prices, std::int32_t* choice) {
  const CandidateLists& lists = *problem.lists;
  const std::size_t cells = lists.lists();
  // Only the pairs an optimal assignment may use: those of no positive reduced cost.
  Network net;
  buildNetwork(
      problem, [&](std::size_t c, const Candidate& pair) { return reducedCost(prices, c, pair) <= 0; }, &net);
  const Graph& g = net.graph;
  Graph::ArcMap<int> lower(g, 0), upper2(g, 0);
  Graph::ArcMap<long long> cost2(g, 0);
  Graph::NodeMap<int> supply(g, 0);
  fillSupply(net, cells, supply);

  bool choiceLeft = false;
  const long long cellCount = static_cast<long long>(cells);
  for (std::size_t c = 0; c < cells; ++c) {
    int allowed = 0;
    for (int arc = net.firstArc[c]; arc < net.firstArc[c + 1]; ++arc) {
      const std::int32_t entry = net.arcEntry[static_cast<std::size_t>(arc)];
      const Graph::Arc a = g.arcFromId(arc);
      const long long reduced =
          entry < 0 ? problem.emptyCost + prices.cell[c] - prices.sink : reducedCost(prices, c, lists.list(c)[entry]);
      if (reduced > 0) continue;
      ++allowed;
      upper2.set(a, 1);
      if (reduced < 0) lower.set(a, 1);
      const long long place = entry < 0 ? problem.miniPicCount : lists.list(c)[entry].miniPic;
      cost2.set(a, (cellCount - static_cast<long long>(c)) * place);
    }
    if (allowed > 1) choiceLeft = true;
  }
  if (!choiceLeft) return AssignmentOutcome::Optimal;  // the optimum is the only one
  // The tie costs must stay far from the solver's own largest numbers.
  const long double largest = static_cast<long double>(cellCount) * (problem.miniPicCount + 1.0L) *
                              static_cast<long double>(cells + net.placeOfNode.size() + 2);
  if (largest > static_cast<long double>(1LL << 60)) return AssignmentOutcome::Optimal;
  for (std::size_t k = 0; k < net.placeOfNode.size(); ++k) {
    const Graph::Arc a = g.arcFromId(net.firstSinkArc + static_cast<int>(k));
    const long long reduced = prices.miniPic[static_cast<std::size_t>(net.placeOfNode[k])] - prices.sink;
    if (reduced > 0) continue;
    upper2.set(a, problem.uses);
    if (reduced < 0) lower.set(a, problem.uses);
  }
  Simplex simplex(g);
  simplex.lowerMap(lower).upperMap(upper2).costMap(cost2).supplyMap(supply);
  // The optimal assignment keeps to these bounds, so there is a solution; without one the
  // choice stays.
  if (simplex.run() != Simplex::OPTIMAL) return AssignmentOutcome::Optimal;
  readChoice(net, cells, flowOf(net, simplex), choice);
  return AssignmentOutcome::Optimal;
}

}  // namespace

bool AssignmentSolver::start(const AssignmentProblem& problem) {
  const std::size_t cells = problem.lists->lists();
  if (cells > static_cast<std::size_t>(INT32_MAX / 2) || problem.miniPicCount < 0 ||
      problem.miniPicCount > INT32_MAX / 2 || problem.uses < 1)
    throw std::bad_alloc();
  if (started_ && static_cast<std::size_t>(cells_) == cells && columns_ == problem.miniPicCount &&
      uses_ == problem.uses)
    return true;
  cells_ = static_cast<std::int32_t>(cells);
  columns_ = problem.miniPicCount;
  sink_ = columns_;
  uses_ = problem.uses;
  const auto nodes = static_cast<std::size_t>(columns_) + 1;
  matched_.assign(cells, -1);
  nextInColumn_.assign(cells, -1);
  prevInColumn_.assign(cells, -1);
  firstInColumn_.assign(nodes, -1);
  load_.assign(nodes, 0);
  sent_.assign(nodes, 0);
  shortfall_ = cells_;
  cellPrice_.assign(cells, 0);
  columnPrice_.assign(nodes, 0);
  freeCells_.clear();
  started_ = true;
  return true;
}

// Each cell's arcs are its own: made in ranges of cells.
void AssignmentSolver::makeArcs(const AssignmentProblem& problem) {
  const CandidateLists& lists = *problem.lists;
  const auto cells = static_cast<std::size_t>(cells_);
  firstArc_.assign(cells + 1, 0);
  std::vector<std::uint8_t> outOfRange(cells, 0);
  runRangesOn(problem.pool, cells, [&](int, std::size_t first, std::size_t last) {
    for (std::size_t c = first; c < last; ++c) {
      const Candidate* list = lists.list(c);
      std::size_t active = 0;
      for (std::int32_t i = 0; i < lists.count(c); ++i) {
        if (!list[i].active) continue;
        ++active;
        if (list[i].miniPic < 0 || list[i].miniPic >= columns_) outOfRange[c] = 1;
      }
      firstArc_[c + 1] = active;
    }
  });
  for (std::size_t c = 0; c < cells; ++c) {
    if (outOfRange[c] != 0) throw std::bad_alloc();
    firstArc_[c + 1] += firstArc_[c];
  }
  arcTarget_.resize(firstArc_[cells]);
  arcCost_.resize(firstArc_[cells]);
  noneCost_.resize(cells);
  runRangesOn(problem.pool, cells, [&](int, std::size_t first, std::size_t last) {
    for (std::size_t cell = first; cell < last; ++cell) {
      const Candidate* list = lists.list(cell);
      std::size_t arc = firstArc_[cell];
      for (std::int32_t i = 0; i < lists.count(cell); ++i) {
        if (!list[i].active) continue;
        arcTarget_[arc] = list[i].miniPic;
        arcCost_[arc] = list[i].score;
        ++arc;
      }
      noneCost_[cell] = problem.offListCost != nullptr ? problem.offListCost[cell] : problem.emptyCost;
    }
  });
}

// Takes a cell off its column, leaving it free. A column given up keeps its price when it is
// in demand (above the sink's): it goes on sending all its uses to the sink, one of them
// owed, until a later cell takes the place (or the sink takes it back at that price).
void AssignmentSolver::unmatch(std::int32_t cell) {
  const std::int32_t column = matched_[static_cast<std::size_t>(cell)];
  const auto k = static_cast<std::size_t>(column);
  detach(cell);
  const bool keepsPrice =
      column != sink_ && sent_[k] == uses_ && columnPrice_[static_cast<std::size_t>(sink_)] > columnPrice_[k];
  if (column != sink_ && !keepsPrice) --sent_[k];
  if (!keepsPrice) ++shortfall_;
  else owing_.push_back(column);
}

// Takes a cell out of its column's list and count.
void AssignmentSolver::detach(std::int32_t cell) {
  const auto c = static_cast<std::size_t>(cell);
  const auto k = static_cast<std::size_t>(matched_[c]);
  if (prevInColumn_[c] >= 0) nextInColumn_[static_cast<std::size_t>(prevInColumn_[c])] = nextInColumn_[c];
  else firstInColumn_[k] = nextInColumn_[c];
  if (nextInColumn_[c] >= 0) prevInColumn_[static_cast<std::size_t>(nextInColumn_[c])] = prevInColumn_[c];
  matched_[c] = -1;
  --load_[k];
}

void AssignmentSolver::match(std::int32_t cell, std::int32_t column) {
  const auto c = static_cast<std::size_t>(cell);
  const auto k = static_cast<std::size_t>(column);
  matched_[c] = column;
  prevInColumn_[c] = -1;
  nextInColumn_[c] = firstInColumn_[k];
  if (firstInColumn_[k] >= 0) prevInColumn_[static_cast<std::size_t>(firstInColumn_[k])] = cell;
  firstInColumn_[k] = cell;
  ++load_[k];
}

// After pairs were added or "none" costs changed: every cell's price becomes what its best
// arc asks, so no arc has a negative reduced cost; a cell whose own arc is no longer among
// its best is set free, to be placed again.
void AssignmentSolver::repair() {
  for (std::int32_t c = 0; c < cells_; ++c) {
    const auto cell = static_cast<std::size_t>(c);
    long long best = columnPrice_[static_cast<std::size_t>(sink_)] - noneCost_[cell];
    long long own = matched_[cell] == sink_ ? best : LLONG_MIN;
    for (std::size_t arc = firstArc_[cell]; arc < firstArc_[cell + 1]; ++arc) {
      const long long value = columnPrice_[static_cast<std::size_t>(arcTarget_[arc])] - arcCost_[arc];
      best = std::max(best, value);
      if (arcTarget_[arc] == matched_[cell]) own = value;
    }
    cellPrice_[cell] = best;
    if (matched_[cell] >= 0 && own != best) unmatch(c);
    if (matched_[cell] < 0) freeCells_.push_back(c);
  }
}

void AssignmentSolver::output(const AssignmentProblem& problem, std::int32_t* choice, AssignmentPrices* prices) {
  owing_.clear();  // every use owed is taken once every cell is placed
  // A MiniPic no cell takes needs no price below the sink's.
  const long long sinkPrice = columnPrice_[static_cast<std::size_t>(sink_)];
  for (std::int32_t k = 0; k < columns_; ++k)
    if (sent_[static_cast<std::size_t>(k)] == 0)
      columnPrice_[static_cast<std::size_t>(k)] = std::min(columnPrice_[static_cast<std::size_t>(k)], sinkPrice);
  const CandidateLists& lists = *problem.lists;
  runRangesOn(problem.pool, static_cast<std::size_t>(cells_), [&](int, std::size_t first, std::size_t last) {
    for (std::size_t cell = first; cell < last; ++cell) {
      choice[cell] = -1;
      if (matched_[cell] == sink_) continue;
      const Candidate* list = lists.list(cell);
      for (std::int32_t i = 0; i < lists.count(cell); ++i)
        if (list[i].miniPic == matched_[cell]) choice[cell] = i;
    }
  });
  prices->cell = cellPrice_;
  prices->miniPic.assign(columnPrice_.begin(), columnPrice_.begin() + columns_);
  prices->sink = sinkPrice;
  prices->highestMiniPic = sinkPrice;
  for (long long price : prices->miniPic) prices->highestMiniPic = std::max(prices->highestMiniPic, price);
}

AssignmentOutcome AssignmentSolver::solve(const AssignmentProblem& problem, std::int32_t* choice,
                                          AssignmentPrices* prices) {
  try {
    const bool warm = started_;
    pool_ = problem.pool;
    start(problem);
    makeArcs(problem);
    const bool rounds = byRounds();
    if (warm || rounds) {
      repair();  // in a first solve, every cell is free
      // A search scans every cell of each column it reaches, so with many uses a column it
      // pays to place fewer cells one search a cell before a solve from nothing does better;
      // where the columns are linked (linksPay) a search costs about the nodes squared
      // instead, and a solve from nothing about the arcs.
      std::size_t most = std::clamp<std::size_t>(kFreeToPlaceTimesUses / static_cast<std::size_t>(uses_),
                                                 kLeastFreeToPlace, kMostFreeToPlace);
      if (linksPay()) {
        const auto nodes = static_cast<std::size_t>(columns_) + 1;
        most = std::max(most, kLinkedFreeToPlacePerArc * arcTarget_.size() / (nodes * nodes));
      }
      // The flow is half moved when a placing fails: the next solve starts from nothing.
      if ((rounds && !placeFreeCells()) || (!freeCells_.empty() && freeCells_.size() <= most && !placeEachFreeCell())) {
        started_ = false;
        return AssignmentOutcome::Failed;
      }
      if (freeCells_.empty()) {
        output(problem, choice, prices);
        return AssignmentOutcome::Optimal;
      }
    }
    const AssignmentOutcome outcome = solveFromScratch(problem, choice, prices);
    if (outcome != AssignmentOutcome::Optimal) {
      started_ = false;
      return outcome;
    }
    adopt(problem, choice, *prices);
    output(problem, choice, prices);
    return outcome;
  } catch (const std::bad_alloc&) {
    started_ = false;
    return AssignmentOutcome::Failed;
  } catch (const std::length_error&) {
    started_ = false;
    return AssignmentOutcome::Failed;
  }
}

// Whether the free cells are placed in rounds (assignment_paths.cpp): where a MiniPic fills a
// few cells at most and the uses can fill every cell, as with thousands of MiniPics, a round
// places hundreds of cells and a solve from nothing costs several times more (measured on
// generated photos at 2,000 and 20,000 MiniPics). With many uses a MiniPic, or most cells
// going without, each round places a few: the sample portraits solve faster from nothing.
bool AssignmentSolver::byRounds() const {
  if (uses_ > kMostUsesForRounds) return false;
  std::vector<std::uint8_t> reached(static_cast<std::size_t>(columns_), 0);
  std::size_t columns = 0;
  for (const std::int32_t column : arcTarget_)
    if (reached[static_cast<std::size_t>(column)] == 0) {
      reached[static_cast<std::size_t>(column)] = 1;
      ++columns;
    }
  return static_cast<long double>(columns) * uses_ >= static_cast<long double>(cells_);
}

// Takes a solve's assignment and prices as the flow and prices to go on from.
void AssignmentSolver::adopt(const AssignmentProblem& problem, const std::int32_t* choice,
                             const AssignmentPrices& prices) {
  const CandidateLists& lists = *problem.lists;
  std::fill(firstInColumn_.begin(), firstInColumn_.end(), -1);
  std::fill(load_.begin(), load_.end(), 0);
  for (std::int32_t c = 0; c < cells_; ++c) {
    const auto cell = static_cast<std::size_t>(c);
    match(c, choice[cell] < 0 ? sink_ : lists.list(cell)[choice[cell]].miniPic);
  }
  for (std::int32_t k = 0; k < columns_; ++k) sent_[static_cast<std::size_t>(k)] = load_[static_cast<std::size_t>(k)];
  shortfall_ = 0;
  freeCells_.clear();
  cellPrice_ = prices.cell;
  std::copy(prices.miniPic.begin(), prices.miniPic.end(), columnPrice_.begin());
  columnPrice_[static_cast<std::size_t>(sink_)] = prices.sink;
}

AssignmentOutcome settleTies(const AssignmentProblem& problem, const AssignmentPrices& prices, std::int32_t* choice) {
  try {
    return ties(problem, prices, choice);
  } catch (const std::bad_alloc&) {
    return AssignmentOutcome::Failed;
  } catch (const std::length_error&) {
    return AssignmentOutcome::Failed;
  }
}
