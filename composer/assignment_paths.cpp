// The assignment solver's shortest augmenting paths (assignment_solver.h): the free cells are
// placed in rounds. A search from all of them at once (Dijkstra in reduced costs) finds how
// far the nearest way out is (a column that owes a use, or the sink while it is short) and
// moves the prices so that the shortest ways have arcs of reduced cost 0; then as many free
// cells as can be go along paths of such arcs, each found by a depth-first walk. A round
// that places a cell is followed by another walk at the same prices (a path moved leaves
// others of 0), one that places none by a search. Every path keeps the prices feasible (no
// arc of a negative reduced cost, every flow on an arc of 0), so the flow is optimal once
// every cell is placed. The cells start their walks in order and take their arcs in list
// order, so every run meets the same work.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "composer/assignment_solver.h"  // the solver these are members of

// One search's labels: per node (columns, then the sink) its distance in reduced costs from
// the free cells, how it was reached, and whether it is settled; per cell whether it is
// settled at its column's distance. Only what a search touched is reset.
struct AssignmentSolver::Search {
  static constexpr long long kFar = LLONG_MAX;
  // How a node was reached: a cell's arc (the cell, 0 or more), the sink's arc back to a
  // column (kFromSink), or, for the sink, a column's arc to it (kFromColumn - column).
  static constexpr std::int32_t kFromSink = -1;
  static constexpr std::int32_t kFromColumn = -2;
  std::vector<long long> distance;
  std::vector<std::int32_t> from;
  std::vector<std::uint8_t> settled;
  std::vector<std::int32_t> touched;
  std::vector<long long> cellDistance;
  std::vector<std::int32_t> settledCells;
  // The nodes reached, by distance: scores differ by little, so most distances are small
  // and wait in a bucket of their own; the others in a heap.
  static constexpr long long kBuckets = 4096;
  std::vector<std::vector<std::int32_t>> buckets;
  long long lowestBucket = kBuckets;  // no bucket below it holds a node
  using Entry = std::pair<long long, std::int32_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
  std::uint64_t work = 0;  // nodes reached and taken out, columns looked at: what searches cost

  Search(std::size_t nodes, std::size_t cells)
      : distance(nodes, kFar), from(nodes, 0), settled(nodes, 0), cellDistance(cells, kFar), buckets(kBuckets) {}
  void reach(std::int32_t node, long long d, std::int32_t how) {
    ++work;
    const auto n = static_cast<std::size_t>(node);
    if (settled[n] || d >= distance[n]) return;
    if (distance[n] == kFar) touched.push_back(node);
    distance[n] = d;
    from[n] = how;
    if (d >= 0 && d < kBuckets) {
      buckets[static_cast<std::size_t>(d)].push_back(node);
      lowestBucket = std::min(lowestBucket, d);
    } else {
      heap.emplace(d, node);
    }
  }
  bool empty() const { return lowestBucket >= kBuckets && heap.empty(); }
  // The nearest node waiting (one is), taken out; the last reached of equals first.
  Entry pop() {
    ++work;
    for (; lowestBucket < kBuckets; ++lowestBucket) {
      std::vector<std::int32_t>& bucket = buckets[static_cast<std::size_t>(lowestBucket)];
      if (bucket.empty()) continue;
      const std::int32_t node = bucket.back();
      bucket.pop_back();
      return {lowestBucket, node};
    }
    const Entry top = heap.top();
    heap.pop();
    return top;
  }
  void clear() {
    for (std::int32_t node : touched) {
      distance[static_cast<std::size_t>(node)] = kFar;
      settled[static_cast<std::size_t>(node)] = 0;
    }
    for (std::int32_t cell : settledCells) cellDistance[static_cast<std::size_t>(cell)] = kFar;
    touched.clear();
    settledCells.clear();
    for (; lowestBucket < kBuckets; ++lowestBucket) buckets[static_cast<std::size_t>(lowestBucket)].clear();
    heap = decltype(heap)();
  }
};

// A round's walks. A cell is entered once a round. A column (or the sink) may be on many
// paths of a round, so it goes on through its cells where its last visit stopped, is on the
// walk at most once, and is dead once nothing is left behind it.
struct AssignmentSolver::Walk {
  std::uint32_t round = 0;
  std::vector<std::uint32_t> cellSeen;     // per cell: the last round it was entered in
  std::vector<std::uint32_t> dead;         // per column and the sink: the last round it died in
  std::vector<std::uint32_t> cursorRound;  // per column and the sink: the round of its cursor
  std::vector<std::int32_t> cursor;        // per column and the sink: the next of its cells
  std::vector<std::uint8_t> onWalk;        // per column and the sink
  std::int32_t sinkColumn = 0;             // the next column the sink takes a use back from
  // Per cell, the columns of its arcs of reduced cost 0 at the last search's prices (made
  // when the cell is first entered after it: tightCount of them from its first arc's place)
  // and the search they are of.
  std::uint32_t search = 0;
  std::vector<std::uint32_t> tightSearch, tightCount;
  std::vector<std::int32_t> tight;
  // The walk: a cell with the place of its next tight arc (then "none", one past the last),
  // a column with whether its arc on to the sink was looked at in this visit, or the sink
  // (which keeps its place in sinkColumn and its cursor).
  struct Step {
    std::int32_t node;
    bool cell;
    std::size_t at;
  };
  std::vector<Step> steps;
  std::uint64_t work = 0;  // arcs listed and steps taken: what walks cost

  Walk(std::size_t nodes, std::size_t cells, std::size_t arcs)
      : cellSeen(cells, 0),
        dead(nodes, 0),
        cursorRound(nodes, 0),
        cursor(nodes, -1),
        onWalk(nodes, 0),
        tightSearch(cells, 0),
        tightCount(cells, 0),
        tight(arcs) {}
};

// Reaches the arcs of a cell at distance d: its columns but its own, and the sink by "none".
void AssignmentSolver::scanCell(std::int32_t cell, long long d, Search& search) const {
  const auto k = static_cast<std::size_t>(cell);
  search.cellDistance[k] = d;
  search.settledCells.push_back(cell);
  const long long price = cellPrice_[k];
  for (std::size_t arc = firstArc_[k]; arc < firstArc_[k + 1]; ++arc) {
    const std::int32_t column = arcTarget_[arc];
    if (column == matched_[k]) continue;
    search.reach(column, d + arcCost_[arc] + price - columnPrice_[static_cast<std::size_t>(column)], cell);
  }
  if (matched_[k] != sink_)
    search.reach(sink_, d + noneCost_[k] + price - columnPrice_[static_cast<std::size_t>(sink_)], cell);
}

// Dijkstra from the cells scanned so far until the nearest way out is settled, at distance
// mu; then every settled node's price moves by its distance less mu. False when there is no
// way out.
bool AssignmentSolver::searchAndPrice(Search& search, std::int32_t* end) {
  const auto sinkNode = static_cast<std::size_t>(sink_);
  long long mu = -1;
  std::int32_t out = -1;
  while (!search.empty()) {
    const auto [d, node] = search.pop();
    const auto n = static_cast<std::size_t>(node);
    if (search.settled[n] || d != search.distance[n]) continue;
    search.settled[n] = 1;
    if (node == sink_) {
      if (shortfall_ > 0) {
        mu = d;
        out = node;
        break;
      }
      // The sink takes back a use of a column (at that column's price) or sends a cell
      // without a MiniPic to one of its arcs. A column that owes a use ends the search at
      // d + its price, so only the columns priced below the cheapest of those can matter.
      search.work += static_cast<std::uint64_t>(columns_);
      long long cheapestOwed = LLONG_MAX;
      for (std::int32_t k : owing_)
        if (sent_[static_cast<std::size_t>(k)] > load_[static_cast<std::size_t>(k)])
          cheapestOwed = std::min(cheapestOwed, columnPrice_[sinkNode] - columnPrice_[static_cast<std::size_t>(k)]);
      for (std::int32_t k = 0; k < columns_; ++k) {
        const auto column = static_cast<std::size_t>(k);
        const long long price = columnPrice_[sinkNode] - columnPrice_[column];
        if (sent_[column] > 0 && price <= cheapestOwed) search.reach(k, d + price, Search::kFromSink);
      }
      for (std::int32_t c = firstInColumn_[sinkNode]; c >= 0; c = nextInColumn_[static_cast<std::size_t>(c)])
        scanCell(c, d, search);
      continue;
    }
    if (sent_[n] > load_[n]) {  // a use owed
      mu = d;
      out = node;
      break;
    }
    if (sent_[n] < uses_) search.reach(sink_, d + columnPrice_[n] - columnPrice_[sinkNode], Search::kFromColumn - node);
    for (std::int32_t c = firstInColumn_[n]; c >= 0; c = nextInColumn_[static_cast<std::size_t>(c)])
      scanCell(c, d, search);
  }
  if (mu < 0) return false;
  if (end != nullptr) *end = out;
  for (std::int32_t node : search.touched) {
    const auto n = static_cast<std::size_t>(node);
    if (search.settled[n]) columnPrice_[n] += search.distance[n] - mu;
  }
  for (std::int32_t c : search.settledCells) {
    const auto k = static_cast<std::size_t>(c);
    cellPrice_[k] += search.cellDistance[k] - mu;
  }
  return true;
}

// The flow along the path `from` records, from its way out back to a free cell.
void AssignmentSolver::augment(std::int32_t end, const Search& search) {
  if (end == sink_) --shortfall_;
  for (std::int32_t node = end;;) {
    const std::int32_t how = search.from[static_cast<std::size_t>(node)];
    if (how == Search::kFromSink) {  // the sink took back one of node's uses
      --sent_[static_cast<std::size_t>(node)];
      node = sink_;
      continue;
    }
    if (how <= Search::kFromColumn) {  // a column sent one more use on to the sink
      node = Search::kFromColumn - how;
      ++sent_[static_cast<std::size_t>(node)];
      continue;
    }
    const std::int32_t c = how;  // the cell moves to node from its own column
    const std::int32_t left = matched_[static_cast<std::size_t>(c)];
    if (left >= 0) detach(c);
    match(c, node);
    if (left < 0) break;  // the free cell
    node = left;
  }
}

// Enters a cell on the walk, with its arcs of reduced cost 0 at the current prices listed.
void AssignmentSolver::enterCell(std::int32_t cell, Walk& walk) const {
  const auto c = static_cast<std::size_t>(cell);
  walk.cellSeen[c] = walk.round;
  if (walk.tightSearch[c] != walk.search) {
    walk.tightSearch[c] = walk.search;
    const long long price = cellPrice_[c];
    walk.work += firstArc_[c + 1] - firstArc_[c];
    std::int32_t* tight = walk.tight.data() + firstArc_[c];
    std::uint32_t count = 0;
    for (std::size_t arc = firstArc_[c]; arc < firstArc_[c + 1]; ++arc)
      if (arcCost_[arc] + price == columnPrice_[static_cast<std::size_t>(arcTarget_[arc])])
        tight[count++] = arcTarget_[arc];
    walk.tightCount[c] = count;
  }
  walk.steps.push_back(Walk::Step{cell, true, firstArc_[c]});
}

// The next cell of a column's (or the sink's) own not entered in this round, going on from
// where the column's last visit stopped (from its first again when a path took the cell
// there away), or -1.
std::int32_t AssignmentSolver::nextCellOf(std::int32_t column, Walk& walk) const {
  const auto k = static_cast<std::size_t>(column);
  std::int32_t& at = walk.cursor[k];
  if (walk.cursorRound[k] != walk.round || (at >= 0 && matched_[static_cast<std::size_t>(at)] != column)) {
    walk.cursorRound[k] = walk.round;
    at = firstInColumn_[k];
  }
  while (at >= 0 && walk.cellSeen[static_cast<std::size_t>(at)] == walk.round)
    at = nextInColumn_[static_cast<std::size_t>(at)];
  const std::int32_t cell = at;
  if (cell >= 0) at = nextInColumn_[static_cast<std::size_t>(cell)];
  return cell;
}

// A depth-first walk along arcs of reduced cost 0 from a free cell: the way out it reaches
// (search.from holds the path), or -1.
std::int32_t AssignmentSolver::walkFrom(std::int32_t start, Walk& walk, Search& search) const {
  const auto sinkNode = static_cast<std::size_t>(sink_);
  const long long sinkPrice = columnPrice_[sinkNode];
  // Whether the walk may go on to a column or the sink.
  auto open = [&](std::size_t node) { return walk.dead[node] != walk.round && walk.onWalk[node] == 0; };
  walk.steps.clear();
  enterCell(start, walk);
  while (!walk.steps.empty()) {
    ++walk.work;
    Walk::Step& step = walk.steps.back();
    const auto n = static_cast<std::size_t>(step.node);
    std::int32_t next = -1;
    bool nextIsCell = false;
    if (step.cell) {
      const std::size_t last = firstArc_[n] + walk.tightCount[n];
      while (next < 0 && step.at < last) {
        const std::int32_t column = walk.tight[step.at++];
        if (column == matched_[n] || !open(static_cast<std::size_t>(column))) continue;
        next = column;
        search.from[static_cast<std::size_t>(column)] = step.node;
      }
      if (next < 0 && step.at == last) {
        ++step.at;  // "none", once
        if (matched_[n] != sink_ && open(sinkNode) && noneCost_[n] + cellPrice_[n] == sinkPrice) {
          next = sink_;
          search.from[sinkNode] = step.node;
        }
      }
    } else if (step.node != sink_) {
      if (step.at == 0) {  // on to the sink, while the column sends fewer than its uses
        step.at = 1;
        if (sent_[n] < uses_ && open(sinkNode) && columnPrice_[n] == sinkPrice) {
          next = sink_;
          search.from[sinkNode] = Search::kFromColumn - step.node;
        }
      }
      if (next < 0) {  // back along the arc of one of its cells
        next = nextCellOf(step.node, walk);
        nextIsCell = next >= 0;
      }
    } else {
      // The sink takes a use back from a column in no demand, or sends one of its cells on.
      while (next < 0 && walk.sinkColumn < columns_) {
        const std::int32_t column = walk.sinkColumn++;
        const auto k = static_cast<std::size_t>(column);
        if (sent_[k] == 0 || columnPrice_[k] != sinkPrice || !open(k)) continue;
        next = column;
        search.from[k] = Search::kFromSink;
      }
      if (next < 0) {
        next = nextCellOf(sink_, walk);
        nextIsCell = next >= 0;
      }
    }
    if (next < 0) {  // a dead end
      if (!step.cell) {
        walk.onWalk[n] = 0;
        walk.dead[n] = walk.round;
      }
      walk.steps.pop_back();
      continue;
    }
    const auto k = static_cast<std::size_t>(next);
    if (nextIsCell) {
      enterCell(next, walk);
      continue;
    }
    if (next == sink_ ? shortfall_ > 0 : sent_[k] > load_[k]) {  // a way out
      for (const Walk::Step& on : walk.steps)
        if (!on.cell) walk.onWalk[static_cast<std::size_t>(on.node)] = 0;
      return next;
    }
    walk.onWalk[k] = 1;
    walk.steps.push_back(Walk::Step{next, false, 0});
  }
  return -1;
}

// Places the free cells in rounds; those left when the rounds give way stay in freeCells_.
// Now and then (after 8, 16, 32, ... searches) the first free cell is placed by a search of
// its own, and where such searches have cost much less than a cell placed in the rounds,
// the rounds give way (RoundLimits): with real photos, whose scores spread, a round places
// one or two cells where a search a cell looks at a few nodes; with thousands of near-equal
// photos a round places hundreds and a search a cell reaches far. False when a free cell
// has no way out, which "none" rules out.
bool AssignmentSolver::placeFreeCells() {
  const std::size_t nodes = static_cast<std::size_t>(columns_) + 1;
  Search search(nodes, static_cast<std::size_t>(cells_));
  Walk walk(nodes, static_cast<std::size_t>(cells_), arcTarget_.size());
  std::vector<std::int32_t> free, still;
  free.swap(freeCells_);
  std::uint64_t nextProbe = std::max<std::uint64_t>(limits_.firstProbeAfter, 1);
  // The work of the rounds and the cells they placed; of the searches a cell and their count.
  std::uint64_t roundsWork = 0, roundsPlaced = 0, probeWork = 0, probes = 0;
  bool placedAny = false;
  while (!free.empty()) {
    if (!placedAny) {  // no path of 0 left: a search moves the prices
      if (walk.search == nextProbe) {
        nextProbe *= 2;
        const std::uint64_t before = search.work;
        if (!placeEachOf(&free.front(), 1, search)) return false;
        free.erase(free.begin());
        probeWork += search.work - before;
        ++probes;
        if (probes >= limits_.leastProbes &&
            static_cast<long double>(probeWork) * limits_.probeWeight * static_cast<long double>(roundsPlaced) <
                static_cast<long double>(roundsWork) * static_cast<long double>(probes))
          break;
        if (free.empty()) break;
      }
      const std::uint64_t before = search.work + walk.work;
      for (std::int32_t cell : free) scanCell(cell, 0, search);
      const bool found = searchAndPrice(search, nullptr);
      search.clear();
      if (!found) return false;
      ++walk.search;
      roundsWork += search.work + walk.work - before;
    }
    const std::uint64_t before = walk.work;
    ++walk.round;
    walk.sinkColumn = 0;
    still.clear();
    for (std::int32_t cell : free) {
      const std::int32_t out = walkFrom(cell, walk, search);
      if (out >= 0) augment(out, search);
      else still.push_back(cell);
    }
    placedAny = still.size() < free.size();
    roundsWork += walk.work - before;
    roundsPlaced += free.size() - still.size();
    free.swap(still);
  }
  freeCells_.swap(free);
  return true;
}

// Places each of the cells by a search of its own, from that cell alone.
bool AssignmentSolver::placeEachOf(const std::int32_t* cells, std::size_t count, Search& search) {
  for (std::size_t i = 0; i < count; ++i) {
    scanCell(cells[i], 0, search);
    std::int32_t end = -1;
    const bool found = searchAndPrice(search, &end);
    if (found) augment(end, search);
    search.clear();
    if (!found) return false;
  }
  return true;
}

bool AssignmentSolver::placeEachFreeCell() {
  Search search(static_cast<std::size_t>(columns_) + 1, static_cast<std::size_t>(cells_));
  std::vector<std::int32_t> free;
  free.swap(freeCells_);
  return placeEachOf(free.data(), free.size(), search);
}
