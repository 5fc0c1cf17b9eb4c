// The best assignment on the active pairs through LEMON's cost scaling or network simplex,
// and the second flow that settles ties by network simplex (see assignment_solver.h). Nodes
// and arcs are made in cell order, then database order, so the solvers meet the same network
// on every run.
#include "composer/assignment_solver.h"

#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include <algorithm>
#include <new>
#include <stdexcept>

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

// The network's nodes and arcs, with the LEMON graph when `withGraph` (the cost scaling
// builds a graph of its own from the plain arcs).
void buildNetwork(const AssignmentProblem& problem, Network* net, bool withGraph = true) {
  const CandidateLists& lists = *problem.lists;
  const std::size_t cells = lists.lists();
  net->nodeOfPlace.assign(static_cast<std::size_t>(problem.miniPicCount), -1);
  std::size_t arcs = cells;
  for (std::size_t c = 0; c < cells; ++c)
    for (std::int32_t i = 0; i < lists.count(c); ++i)
      if (lists.list(c)[i].active) {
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
      if (lists.list(c)[i].active) net->arcEntry.push_back(i);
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

// The network's arcs as a plain list for the cost scaling, in the same order, with the costs
// and uses fillCosts gives them (the "none" arcs at offListCost where given).
FlowNetwork plainNetwork(const AssignmentProblem& problem, const Network& net) {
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
  plain.supply.assign(static_cast<std::size_t>(plain.nodes), 0);
  std::fill(plain.supply.begin(), plain.supply.begin() + static_cast<std::ptrdiff_t>(cells), 1);
  plain.supply[static_cast<std::size_t>(net.sink)] = -static_cast<int>(cells);
  return plain;
}

// The score of each arc, the uses of each MiniPic's arc, and the cells' supply.
void fillCosts(const AssignmentProblem& problem, const Network& net, bool offList, Graph::ArcMap<int>& upper,
               Graph::ArcMap<long long>& cost, Graph::NodeMap<int>& supply) {
  const CandidateLists& lists = *problem.lists;
  const Graph& g = net.graph;
  const std::size_t cells = lists.lists();
  for (std::size_t c = 0; c < cells; ++c) {
    supply.set(g.nodeFromId(static_cast<int>(c)), 1);
    for (int arc = net.firstArc[c]; arc < net.firstArc[c + 1]; ++arc) {
      const std::int32_t entry = net.arcEntry[static_cast<std::size_t>(arc)];
      upper.set(g.arcFromId(arc), 1);
      const long long none = offList && problem.offListCost != nullptr ? problem.offListCost[c] : problem.emptyCost;
      cost.set(g.arcFromId(arc), entry < 0 ? none : lists.list(c)[entry].score);
    }
  }
  supply.set(g.nodeFromId(net.sink), -static_cast<int>(cells));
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

AssignmentOutcome solve(const AssignmentProblem& problem, std::int32_t* choice, AssignmentPrices* prices) {
  const std::size_t cells = problem.lists->lists();
  Network net;
  buildNetwork(problem, &net, false);
  std::vector<int> flow;
  std::vector<long long> potential;
  // Cost scaling is the faster where the MiniPics' uses can fill every cell; where most cells
  // must go without (a low --max-uses), their costly "none" arcs make the network simplex
  // the faster, as it is where the scaled costs would not fit. Every cell may go without a
  // MiniPic, so the problem always has a solution.
  FlowOutcome outcome = FlowOutcome::TooLarge;
  if (static_cast<long double>(problem.uses) * static_cast<long double>(net.placeOfNode.size()) >=
      static_cast<long double>(cells))
    outcome = costScalingFlow(plainNetwork(problem, net), &flow, &potential);
  if (outcome == FlowOutcome::Failed) return AssignmentOutcome::Failed;
  if (outcome == FlowOutcome::TooLarge) {
    addGraph(problem, &net);
    const Graph& g = net.graph;
    Graph::ArcMap<int> upper(g);
    Graph::ArcMap<long long> cost(g);
    Graph::NodeMap<int> supply(g, 0);
    fillCosts(problem, net, true, upper, cost, supply);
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
  Network net;
  buildNetwork(problem, &net);
  const Graph& g = net.graph;
  Graph::ArcMap<int> upper(g), lower(g, 0), upper2(g, 0);
  Graph::ArcMap<long long> cost(g), cost2(g, 0);
  Graph::NodeMap<int> supply(g, 0);
  fillCosts(problem, net, false, upper, cost, supply);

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

AssignmentOutcome solveAssignment(const AssignmentProblem& problem, std::int32_t* choice, AssignmentPrices* prices) {
  try {
    return solve(problem, choice, prices);
  } catch (const std::bad_alloc&) {
    return AssignmentOutcome::Failed;
  } catch (const std::length_error&) {
    return AssignmentOutcome::Failed;
  }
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
