// The minimum-cost flow by LEMON's cost scaling (cost_scaling_flow.h), on a static graph
// built in one go from the arcs, which come in order of their source.
#include "composer/cost_scaling_flow.h"

#include <lemon/cost_scaling.h>
#include <lemon/static_graph.h>

#include <algorithm>
#include <utility>

namespace {

// How much each phase divides the solver's slack by: 8 rather than LEMON's 16, measured on
// the best placement's networks (up to 1.7 million arcs), whose solves it makes about half
// again as fast.
constexpr int kScalingFactor = 8;

}  // namespace

FlowOutcome costScalingFlow(FlowNetwork network, std::vector<int>* flow, std::vector<long long>* potential) {
  using Graph = lemon::StaticDigraph;
  using Solver = lemon::CostScaling<Graph, int, long long>;
  const std::size_t arcs = network.source.size();
  // The solver multiplies the costs by (nodes + 1) times its factor, and its potentials can
  // reach (nodes + 1) times that: keep far below the long long's range.
  long long largest = 1;
  for (long long c : network.cost) largest = std::max(largest, c < 0 ? -c : c);
  const long double reach =
      static_cast<long double>(largest) * kScalingFactor * (network.nodes + 1.0L) * (network.nodes + 1.0L);
  if (reach > static_cast<long double>(1LL << 61)) return FlowOutcome::TooLarge;

  std::vector<std::pair<int, int>> ends(arcs);
  for (std::size_t a = 0; a < arcs; ++a) ends[a] = {network.source[a], network.target[a]};
  Graph g;
  g.build(network.nodes, ends.begin(), ends.end());
  Graph::ArcMap<int> upper(g);
  Graph::ArcMap<long long> cost(g);
  Graph::NodeMap<int> supply(g);
  for (std::size_t a = 0; a < arcs; ++a) {
    upper[g.arc(static_cast<int>(a))] = network.upper[a];
    cost[g.arc(static_cast<int>(a))] = network.cost[a];
  }
  for (int n = 0; n < network.nodes; ++n) supply[g.node(n)] = network.supply[static_cast<std::size_t>(n)];
  const int nodes = network.nodes;
  ends = std::vector<std::pair<int, int>>();
  network = FlowNetwork();
  Solver solver(g);
  solver.upperMap(upper).costMap(cost).supplyMap(supply);
  if (solver.run(Solver::PARTIAL_AUGMENT, kScalingFactor) != Solver::OPTIMAL) return FlowOutcome::Failed;
  flow->resize(arcs);
  for (std::size_t a = 0; a < arcs; ++a) (*flow)[a] = solver.flow(g.arc(static_cast<int>(a)));
  potential->resize(static_cast<std::size_t>(nodes));
  for (int n = 0; n < nodes; ++n) (*potential)[static_cast<std::size_t>(n)] = solver.potential(g.node(n));
  return FlowOutcome::Optimal;
}
