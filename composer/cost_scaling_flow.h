// A minimum-cost flow on a plain list of arcs by LEMON's cost scaling, with its dual prices.
// It is a translation unit of its own because LEMON's cost scaling only builds as C++17.
#pragma once

#include <cstdint>
#include <vector>

// Arcs in order of their source node (as the assignment's network makes them).
struct FlowNetwork {
  int nodes = 0;
  std::vector<int> source, target, upper;  // per arc
  std::vector<long long> cost;             // per arc
  std::vector<int> supply;                 // per node
};

enum class FlowOutcome {
  Optimal,   // flow and potential are filled
  TooLarge,  // the scaled costs might not fit the solver's numbers: use another solver
  Failed,    // no feasible flow
};

// The minimum-cost flow (per arc) and node potentials under which every arc with room has a
// reduced cost cost + potential(source) - potential(target) of 0 or more, every arc with flow
// one of 0 or less.
// The network's arcs are released once the solver's graph holds them.
FlowOutcome costScalingFlow(FlowNetwork network, std::vector<int>* flow, std::vector<long long>* potential);
