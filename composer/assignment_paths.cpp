// The assignment solver's shortest augmenting paths (assignment_solver.h): the free cells are
// placed in rounds. A search from all of them at once (Dijkstra in reduced costs) finds how
// far the nearest way out is (a column that owes a use, or the sink while it is short) and
// moves the prices so that the shortest ways have arcs of reduced cost 0; then as many free
// cells as can be go along paths of such arcs, each found by a depth-first walk. A round
// that places a cell is followed by another walk at the same prices (a path moved leaves
// others of 0), one that places none by a search. Every path keeps the prices feasible (no
// arc of a negative reduced cost, every flow on an arc of 0), so the flow is optimal once
// every cell is placed. The searches start from what the free cells offer each column
// (Slack), kept up to date from search to search, and the searches and walks look at a
// cell's arcs only as far as they may be near 0 (ArcOrder). The cells start their walks in
// order and take their arcs in list order, so every run meets the same work.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <utility>
#include <vector>

#include "common/worker_pool.h"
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
  // With an order of the arcs by reduced cost (the rounds'), a cell's arcs are looked at
  // only as far as they can lead to a node within `wholeTo`: the search is whole up to that
  // distance, and is made again reaching further when its way out lies beyond.
  ArcOrder* order = nullptr;
  long long wholeTo = kFar;
  // Without an order: the columns' least arcs to each node, where they pay (ColumnLinks).
  ColumnLinks* links = nullptr;
  static constexpr long long kLeastWhole = 4;

  Search(std::size_t nodes, std::size_t cells)
      : distance(nodes, kFar), from(nodes, 0), settled(nodes, 0), cellDistance(cells, kFar), buckets(kBuckets) {}
  // Inlined into the scans of the arcs, where the searches spend most of their time.
  __attribute__((always_inline)) void reach(std::int32_t node, long long d, std::int32_t how) {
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
  // Takes the nearest node waiting out (the last reached of equals first); false when none is.
  bool pop(Entry* nearest) {
    for (; lowestBucket < kBuckets; ++lowestBucket) {
      std::vector<std::int32_t>& bucket = buckets[static_cast<std::size_t>(lowestBucket)];
      if (bucket.empty()) continue;
      *nearest = {lowestBucket, bucket.back()};
      bucket.pop_back();
      ++work;
      return true;
    }
    if (heap.empty()) return false;
    ++work;
    *nearest = heap.top();
    heap.pop();
    return true;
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
  // Per cell, the columns of its arcs of reduced cost 0 at the last search's prices
  // (tightCount of them from tightOf), made for search `made` when the cell is first
  // entered after it (tightSearch), in `tight` from its first arc's place, unless made
  // ahead for every cell (listAllTight), one after another in a band's bandTight (a few
  // lines for hundreds of cells, where the walks would read a line a cell); and how many
  // arcs making them looked at.
  std::uint32_t search = 0;
  std::vector<std::uint32_t> tightSearch, made, tightCount, scanned;
  std::vector<const std::int32_t*> tightOf;
  std::vector<std::int32_t> tight;
  std::vector<std::vector<std::int32_t>> bandTight;
  std::vector<std::size_t> tightStart;
  std::size_t entered = 0;  // cells entered after the last search
  // The walk: a cell with the place of its next tight arc, counted from its first (then
  // "none", one past the last), a column with whether its arc on to the sink was looked at
  // in this visit, or the sink (which keeps its place in sinkColumn and its cursor).
  struct Step {
    std::int32_t node;
    bool cell;
    std::size_t at;
  };
  std::vector<Step> steps;
  std::uint64_t work = 0;           // arcs listed and steps taken: what walks cost
  const ArcOrder* order = nullptr;  // where a cell's arcs of reduced cost 0 are looked for
  std::vector<std::pair<std::uint32_t, std::int32_t>> tightArcs;  // a cell's, by place

  Walk(std::size_t nodes, std::size_t cells, std::size_t arcs)
      : cellSeen(cells, 0),
        dead(nodes, 0),
        cursorRound(nodes, 0),
        cursor(nodes, -1),
        onWalk(nodes, 0),
        tightSearch(cells, 0),
        made(cells, 0),
        tightCount(cells, 0),
        scanned(cells, 0),
        tightOf(cells, nullptr),
        tight(arcs),
        tightStart(cells, 0) {}
};

// The arcs of each cell in order of their reduced cost at the prices of the last sort (as
// keys up to kKeys - 1, which stands for that or more), and how far any reduced cost may
// have fallen since: a search that moves the free cells' prices by mu moves every price by
// at most mu, so a reduced cost by at most mu either way. Near optimal prices most arcs are
// far from being taken, and a search or a walk looks at a cell's arcs only as long as they
// may be near.
struct AssignmentSolver::ArcOrder {
  static constexpr int kKeys = 64;
  // Sorted again once the reduced costs may have fallen this far.
  static constexpr long long kMostDrift = 8;
  struct Arc {
    std::int32_t cost;  // a score
    std::int32_t target;
    std::uint32_t place;  // its place among the cell's arcs, from the first
    std::uint8_t key;
  };
  std::vector<Arc> arcs;
  long long drift = 0;
  long long unit = 1;      // of the keys: an arc of key k had a reduced cost of k units or more
  std::uint64_t work = 0;  // arcs sorted

  explicit ArcOrder(std::size_t count) : arcs(count) {}
};

// Sorts each cell's arcs by their reduced costs now (a counting sort on the keys, stable,
// so arcs of equal keys keep their list order), cells in ranges on the pool.
void AssignmentSolver::sortArcs(ArcOrder& order) const {
  runRangesOn(pool_, static_cast<std::size_t>(cells_), [&](int, std::size_t firstCell, std::size_t lastCell) {
    std::uint32_t count[ArcOrder::kKeys + 1];
    std::vector<std::uint8_t> keys;
    for (std::size_t c = firstCell; c < lastCell; ++c) {
      const std::size_t first = firstArc_[c], end = firstArc_[c + 1];
      if (first == end) continue;
      keys.resize(end - first);
      std::fill(count, count + ArcOrder::kKeys + 1, 0);
      const long long price = cellPrice_[c];
      for (std::size_t arc = first; arc < end; ++arc) {
        const long long reduced = arcCost_[arc] + price - columnPrice_[static_cast<std::size_t>(arcTarget_[arc])];
        const auto key = static_cast<std::uint8_t>(std::clamp<long long>(reduced / order.unit, 0, ArcOrder::kKeys - 1));
        keys[arc - first] = key;
        ++count[key + 1];
      }
      for (int k = 0; k < ArcOrder::kKeys; ++k) count[k + 1] += count[k];
      for (std::size_t arc = first; arc < end; ++arc) {
        const std::uint8_t key = keys[arc - first];
        ArcOrder::Arc& to = order.arcs[first + count[key]++];
        to.cost = static_cast<std::int32_t>(arcCost_[arc]);
        to.target = arcTarget_[arc];
        to.key = key;
        to.place = static_cast<std::uint32_t>(arc - first);
      }
    }
  });
  order.work += arcTarget_.size();
  order.drift = 0;
}

// What the free cells offer each column (and the sink) during the rounds: the least reduced
// cost of an arc to it from a free cell, and the first free cell with it. A search moves the
// prices of all free cells by the same amount, so each column's least moves with its own
// price alone and is kept up to date at the cost of a column, not looked up again at the
// cost of every free cell's arcs; a column whose cell leaves the free cells is looked up
// again along its arcs from the free cells (held per column) before the next search.
struct AssignmentSolver::Slack {
  static constexpr long long kFar = LLONG_MAX;
  std::vector<long long> least;      // per node: the least reduced cost, kFar without an arc
  std::vector<std::int32_t> cell;    // per node: its free cell, -1 without an arc
  std::vector<std::size_t> firstIn;  // per column: its arcs from the cells free at the start
  std::vector<std::int32_t> inCell;
  std::vector<long long> inCost;
  std::vector<std::uint8_t> free;   // per cell
  std::vector<std::int32_t> stale;  // the nodes whose cell left the free cells
  std::vector<std::uint8_t> isStale;
  std::uint64_t work = 0;  // arcs and nodes looked at
  // The stale nodes from which they are looked up on the pool: some 50 arcs a node, where
  // waking the pool's threads for the ranges takes about a millisecond on this kind of
  // machine, so the first look-up (every node) goes there and most later ones do not.
  static constexpr std::size_t kStaleOnPool = 1024;

  Slack(std::size_t nodes, std::size_t cells)
      : least(nodes, kFar), cell(nodes, -1), firstIn(nodes + 1, 0), free(cells, 0), isStale(nodes, 0) {}
};

// The free cells' arcs by column, in the order of free, and each column's least.
void AssignmentSolver::makeSlack(const std::vector<std::int32_t>& free, Slack& slack) const {
  for (const std::int32_t c : free) {
    const auto k = static_cast<std::size_t>(c);
    slack.free[k] = 1;
    for (std::size_t arc = firstArc_[k]; arc < firstArc_[k + 1]; ++arc)
      ++slack.firstIn[static_cast<std::size_t>(arcTarget_[arc]) + 1];
  }
  const auto nodes = static_cast<std::size_t>(columns_) + 1;
  for (std::size_t n = 0; n < nodes; ++n) slack.firstIn[n + 1] += slack.firstIn[n];
  slack.inCell.resize(slack.firstIn[nodes]);
  slack.inCost.resize(slack.firstIn[nodes]);
  std::vector<std::size_t> at(slack.firstIn.begin(), slack.firstIn.end() - 1);
  for (const std::int32_t c : free) {
    const auto k = static_cast<std::size_t>(c);
    for (std::size_t arc = firstArc_[k]; arc < firstArc_[k + 1]; ++arc) {
      const std::size_t place = at[static_cast<std::size_t>(arcTarget_[arc])]++;
      slack.inCell[place] = c;
      slack.inCost[place] = arcCost_[arc];
    }
  }
  slack.work += slack.inCell.size();
  for (std::size_t n = 0; n < nodes; ++n) {
    slack.stale.push_back(static_cast<std::int32_t>(n));
    slack.isStale[n] = 1;
  }
  refreshSlack(free, slack);
}

// Looks the stale nodes' least up again: a column along its arcs from the free cells, the
// sink along the free cells' "none". Each node's own, so many of them go in ranges on the pool.
void AssignmentSolver::refreshSlack(const std::vector<std::int32_t>& free, Slack& slack) const {
  // Few stale nodes cost less than waking the pool.
  WorkerPool* pool = slack.stale.size() < Slack::kStaleOnPool ? nullptr : pool_;
  std::vector<std::uint64_t> work(static_cast<std::size_t>(pool != nullptr ? pool->threads() : 1), 0);
  runRangesOn(pool, slack.stale.size(), [&](int band, std::size_t first, std::size_t last) {
    std::uint64_t done = 0;
    for (std::size_t at = first; at < last; ++at) {
      const std::int32_t node = slack.stale[at];
      const auto n = static_cast<std::size_t>(node);
      slack.isStale[n] = 0;
      long long least = Slack::kFar;
      std::int32_t cell = -1;
      const long long price = columnPrice_[n];
      if (node == sink_) {
        done += free.size();
        for (const std::int32_t c : free) {
          const auto k = static_cast<std::size_t>(c);
          const long long reduced = noneCost_[k] + cellPrice_[k] - price;
          if (slack.free[k] != 0 && reduced < least) {
            least = reduced;
            cell = c;
          }
        }
      } else {
        done += slack.firstIn[n + 1] - slack.firstIn[n];
        for (std::size_t in = slack.firstIn[n]; in < slack.firstIn[n + 1]; ++in) {
          const auto k = static_cast<std::size_t>(slack.inCell[in]);
          if (slack.free[k] == 0) continue;
          const long long reduced = slack.inCost[in] + cellPrice_[k] - price;
          if (reduced < least) {
            least = reduced;
            cell = slack.inCell[in];
          }
        }
      }
      slack.least[n] = least;
      slack.cell[n] = cell;
    }
    work[static_cast<std::size_t>(band)] = done;
  });
  for (const std::uint64_t w : work) slack.work += w;
  slack.stale.clear();
}

// After a search moved the prices: every free cell's by freeShift, each settled node's by
// its distance less mu.
void AssignmentSolver::shiftSlack(const Search& search, long long freeShift, long long mu, Slack& slack) const {
  const auto nodes = static_cast<std::size_t>(columns_) + 1;
  slack.work += nodes;
  for (std::size_t n = 0; n < nodes; ++n) {
    if (slack.cell[n] < 0) continue;
    const long long moved = search.settled[n] != 0 ? search.distance[n] - mu : 0;
    slack.least[n] += freeShift - moved;
  }
}

// A cell placed: the nodes it offered the least to are looked up again before the next search.
void AssignmentSolver::leaveFree(std::int32_t cell, Slack& slack) const {
  const auto k = static_cast<std::size_t>(cell);
  slack.free[k] = 0;
  auto mark = [&](std::int32_t node) {
    const auto n = static_cast<std::size_t>(node);
    if (slack.cell[n] != cell || slack.isStale[n] != 0) return;
    slack.isStale[n] = 1;
    slack.stale.push_back(node);
  };
  slack.work += firstArc_[k + 1] - firstArc_[k];
  for (std::size_t arc = firstArc_[k]; arc < firstArc_[k + 1]; ++arc) mark(arcTarget_[arc]);
  mark(sink_);
}

// The start of a search from every free cell: each at distance 0, each node at its least.
void AssignmentSolver::reachFromFree(const std::vector<std::int32_t>& free, const Slack& slack, Search& search) const {
  for (const std::int32_t c : free) {
    search.cellDistance[static_cast<std::size_t>(c)] = 0;
    search.settledCells.push_back(c);
  }
  const auto nodes = static_cast<std::size_t>(columns_) + 1;
  for (std::size_t n = 0; n < nodes; ++n)
    if (slack.cell[n] >= 0) search.reach(static_cast<std::int32_t>(n), slack.least[n], slack.cell[n]);
}

// A search a cell, where the columns are few and hold many cells each (many uses a
// MiniPic), reaches the nodes from a settled column through the least of its cells' arcs to
// each, at the cost of the nodes rather than of every arc of its cells. A cell c of column n
// reaches node t at d + arcCost + cellPrice(c) - columnPrice(t), that is at
// d + key + columnPrice(n) - columnPrice(t) with key = arcCost + cellPrice(c) - columnPrice(n),
// and a search moves a settled column's price and its cells' by the same amount, so each
// column's least key to a node changes only when a cell joins or leaves it: a column a cell
// left is looked up again (along its cells' arcs) before a search expands it next.
struct AssignmentSolver::ColumnLinks {
  static constexpr long long kFar = LLONG_MAX;
  std::size_t nodes = 0;
  std::vector<long long> least;     // nodes x nodes: from column n (or the sink) to node t
  std::vector<std::int32_t> cell;   // the cell of that least
  std::vector<std::uint8_t> stale;  // per column: to be looked up again before it is expanded

  explicit ColumnLinks(std::size_t count) : nodes(count), least(count * count), cell(count * count), stale(count, 1) {}
};

// Whether the links pay: the arcs of a column's cells outnumber the nodes a column reaches.
bool AssignmentSolver::linksPay() const {
  const auto nodes = static_cast<std::size_t>(columns_) + 1;
  return nodes <= kMostLinkedNodes && arcTarget_.size() >= nodes * nodes;
}

// The least keys of a column's cells (the sink's: of the cells without a MiniPic) to each
// other node, and their cells (the first of equals met).
void AssignmentSolver::linkColumn(std::int32_t column, ColumnLinks& links) const {
  const auto n = static_cast<std::size_t>(column);
  std::fill(links.least.begin() + static_cast<std::ptrdiff_t>(n * links.nodes),
            links.least.begin() + static_cast<std::ptrdiff_t>((n + 1) * links.nodes), ColumnLinks::kFar);
  links.stale[n] = 0;
  for (std::int32_t c = firstInColumn_[n]; c >= 0; c = nextInColumn_[static_cast<std::size_t>(c)])
    addToColumn(c, column, links);
}

// A cell joins its column's least keys.
void AssignmentSolver::addToColumn(std::int32_t cell, std::int32_t column, ColumnLinks& links) const {
  const auto n = static_cast<std::size_t>(column);
  if (links.stale[n] != 0) return;  // looked up again in full before it is expanded
  const auto k = static_cast<std::size_t>(cell);
  long long* least = links.least.data() + n * links.nodes;
  std::int32_t* from = links.cell.data() + n * links.nodes;
  const long long base = cellPrice_[k] - columnPrice_[n];
  auto offer = [&](std::int32_t node, long long key) {
    const auto t = static_cast<std::size_t>(node);
    if (key < least[t]) {
      least[t] = key;
      from[t] = cell;
    }
  };
  for (std::size_t arc = firstArc_[k]; arc < firstArc_[k + 1]; ++arc)
    if (arcTarget_[arc] != column) offer(arcTarget_[arc], arcCost_[arc] + base);
  if (column != sink_) offer(sink_, noneCost_[k] + base);
}

// What scanning every cell of a settled column at distance d does, through its least keys:
// its cells settle at d, and each node is reached through its least.
void AssignmentSolver::expandColumn(std::int32_t column, long long d, Search& search) const {
  ColumnLinks& links = *search.links;
  const auto n = static_cast<std::size_t>(column);
  if (links.stale[n] != 0) linkColumn(column, links);
  for (std::int32_t c = firstInColumn_[n]; c >= 0; c = nextInColumn_[static_cast<std::size_t>(c)]) {
    search.cellDistance[static_cast<std::size_t>(c)] = d;
    search.settledCells.push_back(c);
  }
  const long long* least = links.least.data() + n * links.nodes;
  const std::int32_t* from = links.cell.data() + n * links.nodes;
  const long long price = columnPrice_[n];
  search.work += links.nodes;
  for (std::size_t t = 0; t < links.nodes; ++t)
    if (least[t] != ColumnLinks::kFar)
      search.reach(static_cast<std::int32_t>(t), d + least[t] + price - columnPrice_[t], from[t]);
}

// Reaches what the cells of a column settled at distance d reach: through its least keys
// where the search has links, else along every arc of its cells.
void AssignmentSolver::scanColumn(std::int32_t column, long long d, Search& search) const {
  if (search.links != nullptr) {
    expandColumn(column, d, search);
    return;
  }
  for (std::int32_t c = firstInColumn_[static_cast<std::size_t>(column)]; c >= 0;
       c = nextInColumn_[static_cast<std::size_t>(c)])
    scanCell(c, d, search);
}

// Reaches the arcs of a cell at distance d: its columns but its own, and the sink by "none".
void AssignmentSolver::scanCell(std::int32_t cell, long long d, Search& search) const {
  const auto k = static_cast<std::size_t>(cell);
  search.cellDistance[k] = d;
  search.settledCells.push_back(cell);
  const long long price = cellPrice_[k];
  if (search.order != nullptr && search.wholeTo != Search::kFar) {
    // An arc of key k has a reduced cost of at least k less the drift: past wholeTo - d it
    // leads nowhere the search settles.
    const ArcOrder& order = *search.order;
    const long long most = search.wholeTo - d + order.drift;
    const long long mostKey = most < 0 ? -1 : most / order.unit;
    for (std::size_t arc = firstArc_[k]; arc < firstArc_[k + 1] && order.arcs[arc].key <= mostKey; ++arc) {
      const ArcOrder::Arc& a = order.arcs[arc];
      if (a.target == matched_[k]) continue;
      search.reach(a.target, d + a.cost + price - columnPrice_[static_cast<std::size_t>(a.target)], cell);
    }
  } else {
    for (std::size_t arc = firstArc_[k]; arc < firstArc_[k + 1]; ++arc) {
      const std::int32_t column = arcTarget_[arc];
      if (column == matched_[k]) continue;
      search.reach(column, d + arcCost_[arc] + price - columnPrice_[static_cast<std::size_t>(column)], cell);
    }
  }
  if (matched_[k] != sink_)
    search.reach(sink_, d + noneCost_[k] + price - columnPrice_[static_cast<std::size_t>(sink_)], cell);
}

// Dijkstra from the cells scanned so far until the nearest way out is settled, at distance
// mu; then every settled node's price moves by its distance less mu. Short when a node
// beyond what the search is whole to comes before a way out.
AssignmentSolver::Searched AssignmentSolver::searchAndPrice(Search& search, std::int32_t* end, long long* moved) {
  const auto sinkNode = static_cast<std::size_t>(sink_);
  long long mu = -1;
  std::int32_t out = -1;
  for (Search::Entry nearest; search.pop(&nearest);) {
    const auto [d, node] = nearest;
    const auto n = static_cast<std::size_t>(node);
    if (search.settled[n] || d != search.distance[n]) continue;
    if (d > search.wholeTo) return Searched::Short;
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
      scanColumn(sink_, d, search);
      continue;
    }
    if (sent_[n] > load_[n]) {  // a use owed
      mu = d;
      out = node;
      break;
    }
    if (sent_[n] < uses_) search.reach(sink_, d + columnPrice_[n] - columnPrice_[sinkNode], Search::kFromColumn - node);
    scanColumn(node, d, search);
  }
  if (mu < 0) return search.wholeTo != Search::kFar ? Searched::Short : Searched::NoWayOut;
  if (end != nullptr) *end = out;
  if (moved != nullptr) *moved = mu;
  for (std::int32_t node : search.touched) {
    const auto n = static_cast<std::size_t>(node);
    if (search.settled[n]) columnPrice_[n] += search.distance[n] - mu;
  }
  for (std::int32_t c : search.settledCells) {
    const auto k = static_cast<std::size_t>(c);
    cellPrice_[k] += search.cellDistance[k] - mu;
  }
  return Searched::Found;
}

// A search from the sources (the free cells at their Slack, or cells scanned at 0), made
// again reaching twice as far while its way out lies beyond what it looked at. With an
// order of the arcs, the reduced costs' drift grows by what the prices moved.
bool AssignmentSolver::searchWhole(Search& search, const std::vector<std::int32_t>& sources, const Slack* slack,
                                   std::int32_t* end, long long* moved) {
  for (;;) {
    if (slack != nullptr) reachFromFree(sources, *slack, search);
    else
      for (const std::int32_t cell : sources) scanCell(cell, 0, search);
    const Searched searched = searchAndPrice(search, end, moved);
    if (searched == Searched::Found) {
      if (search.order != nullptr) search.order->drift += *moved;
      return true;
    }
    if (searched == Searched::NoWayOut) return false;
    search.clear();
    search.wholeTo = search.wholeTo > (LLONG_MAX >> 2) ? Search::kFar : search.wholeTo * 2;
  }
}

// The flow along the path `from` records, from its way out back to a free cell.
void AssignmentSolver::augment(std::int32_t end, const Search& search, ColumnLinks* links) {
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
    if (links != nullptr) {
      if (left >= 0) links->stale[static_cast<std::size_t>(left)] = 1;
      addToColumn(c, node, *links);
    }
    if (left < 0) break;  // the free cell
    node = left;
  }
}

// Lists a cell's arcs of reduced cost 0 at the current prices, for the walks after the last
// search: at the end of `into`, or in walk.tight from the cell's first arc's place (null);
// tightArcs is room to sort them in. Writes the cell's own entries of walk alone.
void AssignmentSolver::listTight(std::int32_t cell, Walk& walk,
                                 std::vector<std::pair<std::uint32_t, std::int32_t>>& tightArcs,
                                 std::vector<std::int32_t>* into) const {
  const auto c = static_cast<std::size_t>(cell);
  const long long price = cellPrice_[c];
  // Only arcs of a key up to the drift can have fallen to 0; listed in list order.
  const ArcOrder& order = *walk.order;
  const long long mostKey = order.drift / order.unit;
  std::size_t arc = firstArc_[c];
  tightArcs.clear();
  for (; arc < firstArc_[c + 1] && order.arcs[arc].key <= mostKey; ++arc) {
    const ArcOrder::Arc& a = order.arcs[arc];
    if (a.cost + price == columnPrice_[static_cast<std::size_t>(a.target)]) tightArcs.emplace_back(a.place, a.target);
  }
  std::sort(tightArcs.begin(), tightArcs.end());
  if (into != nullptr) {
    for (const auto& [place, column] : tightArcs) into->push_back(column);
  } else {
    std::int32_t* tight = walk.tight.data() + firstArc_[c];
    for (std::size_t i = 0; i < tightArcs.size(); ++i) tight[i] = tightArcs[i].second;
    walk.tightOf[c] = tight;
  }
  walk.tightCount[c] = static_cast<std::uint32_t>(tightArcs.size());
  walk.scanned[c] = static_cast<std::uint32_t>(arc - firstArc_[c]);
  walk.made[c] = walk.search;
}

// Every cell's arcs of reduced cost 0, listed ahead on the pool in ranges of cells: the
// same lists the walks would make one by one.
void AssignmentSolver::listAllTight(Walk& walk) const {
  walk.bandTight.resize(static_cast<std::size_t>(pool_->threads()));
  pool_->runRanges(static_cast<std::size_t>(cells_), pool_->threads(),
                   [&](int band, std::size_t first, std::size_t last) {
                     std::vector<std::pair<std::uint32_t, std::int32_t>> tightArcs;
                     std::vector<std::int32_t>& into = walk.bandTight[static_cast<std::size_t>(band)];
                     into.clear();
                     for (std::size_t c = first; c < last; ++c) {
                       walk.tightStart[c] = into.size();
                       listTight(static_cast<std::int32_t>(c), walk, tightArcs, &into);
                     }
                     for (std::size_t c = first; c < last; ++c) walk.tightOf[c] = into.data() + walk.tightStart[c];
                   });
}

// Enters a cell on the walk, with its arcs of reduced cost 0 at the current prices listed.
// The walks' work counts the arcs looked at for a cell's list when it is first entered,
// whether the list was made then or ahead, so the rounds give way at the same point.
void AssignmentSolver::enterCell(std::int32_t cell, Walk& walk) const {
  const auto c = static_cast<std::size_t>(cell);
  walk.cellSeen[c] = walk.round;
  if (walk.tightSearch[c] != walk.search) {
    walk.tightSearch[c] = walk.search;
    ++walk.entered;
    if (walk.made[c] != walk.search) listTight(cell, walk, walk.tightArcs, nullptr);
    walk.work += walk.scanned[c];
  }
  walk.steps.push_back(Walk::Step{cell, true, 0});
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
      const std::size_t last = walk.tightCount[n];
      const std::int32_t* tight = walk.tightOf[n];
      while (next < 0 && step.at < last) {
        const std::int32_t column = tight[step.at++];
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
// its own, and where a cell placed in the rounds has cost more than half such a search,
// the rounds give way (RoundLimits): with real photos, whose scores spread, a round places
// one or two cells where a search a cell looks at a few nodes; with thousands of near-equal
// photos a round places hundreds and a search a cell reaches far. False when a free cell
// has no way out, which "none" rules out.
bool AssignmentSolver::placeFreeCells() {
  const std::size_t nodes = static_cast<std::size_t>(columns_) + 1;
  Search search(nodes, static_cast<std::size_t>(cells_));
  Walk walk(nodes, static_cast<std::size_t>(cells_), arcTarget_.size());
  Slack slack(nodes, static_cast<std::size_t>(cells_));
  std::vector<std::int32_t> free, still;
  free.swap(freeCells_);
  makeSlack(free, slack);
  ArcOrder order(arcTarget_.size());
  sortArcs(order);
  search.order = &order;
  walk.order = &order;
  // The next search is whole to twice as far as the last moved the prices, and the arcs are
  // sorted again once their reduced costs may have fallen far.
  std::uint64_t sortedAt = search.work + walk.work;
  auto nextSearch = [&](long long moved) {
    search.wholeTo = std::max(Search::kLeastWhole, 2 * moved);
    // Sorting costs an arc an arc: made no more often than the searches and walks look at
    // as many, so it at most doubles their work.
    if (order.drift >= ArcOrder::kMostDrift * order.unit && search.work + walk.work - sortedAt >= arcTarget_.size()) {
      // Keys of half what a search moves the prices: a search looks at the arcs of a few.
      order.unit = std::max<long long>(1, moved / 2);
      sortArcs(order);
      sortedAt = search.work + walk.work;
    }
  };
  search.wholeTo = Search::kLeastWhole;
  std::uint64_t nextProbe = std::max<std::uint64_t>(limits_.firstProbeAfter, 1);
  // The work of the rounds and the cells they placed; of the searches a cell and their count.
  std::uint64_t roundsWork = slack.work + order.work, roundsPlaced = 0, probeWork = 0, probes = 0;
  bool placedAny = false;
  while (!free.empty()) {
    if (!placedAny) {  // no path of 0 left: a search moves the prices
      if (walk.search == nextProbe) {
        nextProbe *= 2;
        const std::uint64_t before = search.work + slack.work + order.work;
        const std::vector<std::int32_t> probe(1, free.front());
        std::int32_t end = -1;
        long long moved = 0;
        const bool found = searchWhole(search, probe, nullptr, &end, &moved);
        if (found) {
          augment(end, search);
          shiftSlack(search, 0, moved, slack);  // the other free cells keep their prices
        }
        search.clear();
        if (!found) return false;
        leaveFree(probe.front(), slack);
        free.erase(free.begin());
        nextSearch(moved);
        probeWork += search.work + slack.work + order.work - before;
        ++probes;
        if (probes >= limits_.leastProbes &&
            static_cast<long double>(probeWork) * limits_.probeWeight * static_cast<long double>(roundsPlaced) <
                static_cast<long double>(roundsWork) * limits_.roundsWeight * static_cast<long double>(probes))
          break;
        if (free.empty()) break;
      }
      const std::uint64_t before = search.work + walk.work + slack.work + order.work;
      refreshSlack(free, slack);
      long long moved = 0;
      const bool found = searchWhole(search, free, &slack, nullptr, &moved);
      if (found) shiftSlack(search, -moved, moved, slack);
      search.clear();
      if (!found) return false;
      ++walk.search;
      nextSearch(moved);
      // Where the last search's walks entered more cells than a thread's share of them,
      // every cell's arcs of 0 are listed ahead on the pool.
      const auto threads = static_cast<std::size_t>(pool_ != nullptr ? pool_->threads() : 1);
      if (threads > 1 && (walk.search == 1 || walk.entered * threads >= static_cast<std::size_t>(cells_)))
        listAllTight(walk);
      walk.entered = 0;
      roundsWork += search.work + walk.work + slack.work + order.work - before;
    }
    const std::uint64_t before = walk.work + slack.work;
    ++walk.round;
    walk.sinkColumn = 0;
    still.clear();
    for (std::int32_t cell : free) {
      const std::int32_t out = walkFrom(cell, walk, search);
      if (out >= 0) {
        augment(out, search);
        leaveFree(cell, slack);
      } else {
        still.push_back(cell);
      }
    }
    placedAny = still.size() < free.size();
    roundsWork += walk.work + slack.work - before;
    roundsPlaced += free.size() - still.size();
    free.swap(still);
  }
  freeCells_.swap(free);
  return true;
}

// Places each free cell by a search of its own, from that cell alone, looking at every arc.
bool AssignmentSolver::placeEachFreeCell() {
  const auto nodes = static_cast<std::size_t>(columns_) + 1;
  Search search(nodes, static_cast<std::size_t>(cells_));
  std::vector<std::int32_t> free;
  free.swap(freeCells_);
  std::unique_ptr<ColumnLinks> links;
  if (linksPay()) links = std::make_unique<ColumnLinks>(nodes);
  search.links = links.get();
  for (const std::int32_t cell : free) {
    scanCell(cell, 0, search);
    std::int32_t end = -1;
    const bool found = searchAndPrice(search, &end) == Searched::Found;
    if (found) augment(end, search, links.get());
    search.clear();
    if (!found) return false;
  }
  return true;
}
