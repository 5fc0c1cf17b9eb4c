// The best placement's proof (best_placement.h): under the last solve's prices, which pairs
// off the cells' lists the lists' bounds leave open, and so which cells a pricing sweep must
// score again, and against which MiniPics.
#include <algorithm>
#include <utility>
#include <vector>

#include "common/worker_pool.h"
#include "composer/best_placement_parts.h"

namespace {

// The most MiniPics a cell is targeted with; past that it is priced against every MiniPic.
constexpr std::size_t kMostTargets = 512;
// How many MiniPics the proof looks at for one cell before it rather scores them all.
constexpr std::size_t kMostLooked = 4096;

}  // namespace

bool standsIn(const CompositionRun& run, const BestPlacement& best, std::size_t cell) {
  return best.choice[cell] < 0 && best.offListCost[cell] < emptyCellCost(run);
}

bool standsInForPairsOffList(const CompositionRun& run, const BestPlacement& best) {
  for (std::size_t c = 0; c < cellCount(run); ++c)
    if (standsIn(run, best, c)) return true;
  return false;
}

// The proof under the last solve's prices. A pair off a cell's list has
//   score + lambda_r(p) >= bound(c)   and   score >= firstBound(c),
// lambda_r being the prices of the sweep that made the bound, so its reduced cost
// score + lambda(p) - u(c) is above 0 unless both
//   lambda_r(p) - lambda(p) >= bound(c) - u(c)   and   firstBound(c) + lambda(p) <= u(c):
// its price must have fallen by the cell's slack. Those MiniPics are found from a list of
// the MiniPics by how far their price fell, most first; a cell with a few of them is
// targeted (only those pairs are scored), one with many, no slack or that stands in for
// pairs off its list is priced against every MiniPic.
void makePlan(const CompositionRun& run, const BestPlacement& best, PricingPlan& plan) {
  const std::size_t cells = cellCount(run);
  const std::size_t places = static_cast<std::size_t>(run.miniPicCount);
  const AssignmentPrices& now = best.prices;
  std::vector<long long> lambda(places);
  for (std::size_t p = 0; p < places; ++p) lambda[p] = now.sink - now.miniPic[p];
  using Fall = std::pair<long long, std::int32_t>;
  std::vector<std::vector<Fall>> fallen(best.pricesOfSweep.size());
  for (std::size_t c = 0; c < cells; ++c) {
    std::vector<Fall>& byFall = fallen[static_cast<std::size_t>(best.boundPrices[c])];
    if (best.bound[c] == kNoBound || !byFall.empty()) continue;
    const std::vector<long long>& then = best.pricesOfSweep[static_cast<std::size_t>(best.boundPrices[c])];
    for (std::size_t p = 0; p < places; ++p)
      if (hasRunOrientation(run, *run.miniPicsInOrder[p]))
        byFall.emplace_back(then[p] - lambda[p], static_cast<std::int32_t>(p));
    std::sort(byFall.begin(), byFall.end(), [](const Fall& a, const Fall& b) {
      return a.first > b.first || (a.first == b.first && a.second < b.second);
    });
  }
  // Each band plans a range of the cells; the plans join in cell order.
  std::vector<PricingPlan> parts(static_cast<std::size_t>(bandCount(run)));
  runRangesOn(run.pool, cellCount(run), [&](int band, std::size_t first, std::size_t last) {
    PricingPlan& part = parts[static_cast<std::size_t>(band)];
    std::vector<std::uint8_t> listed(places, 0);
    std::vector<std::int32_t> targets;
    for (std::size_t c = first; c < last; ++c) {
      const long long value = now.sink - now.cell[c];  // u(c)
      bool full = standsIn(run, best, c);
      targets.clear();
      if (!full && best.bound[c] != kNoBound && best.firstBound[c] != kNoBound) {
        const long long slack = best.bound[c] - value;
        const Candidate* list = best.lists.list(c);
        bool marked = false;
        std::size_t looked = 0;
        for (const Fall& fall : fallen[static_cast<std::size_t>(best.boundPrices[c])]) {
          if (fall.first < slack) break;
          const auto p = static_cast<std::size_t>(fall.second);
          if (++looked > kMostLooked) {
            full = true;
            break;
          }
          if (best.firstBound[c] + lambda[p] > value) continue;
          if (!marked) {
            for (std::int32_t i = 0; i < best.lists.count(c); ++i)
              listed[static_cast<std::size_t>(list[i].miniPic)] = 1;
            marked = true;
          }
          if (listed[p]) continue;
          if (targets.size() == kMostTargets) {
            full = true;
            break;
          }
          targets.push_back(fall.second);
        }
        if (marked)
          for (std::int32_t i = 0; i < best.lists.count(c); ++i) listed[static_cast<std::size_t>(list[i].miniPic)] = 0;
      }
      if (!full && targets.empty()) continue;
      part.cells.push_back(static_cast<std::int32_t>(c));
      part.full.push_back(full ? 1 : 0);
      if (!full) {
        std::sort(targets.begin(), targets.end());
        part.targets.insert(part.targets.end(), targets.begin(), targets.end());
      }
      part.targetStart.push_back(part.targets.size());
    }
  });
  plan.clear();
  for (const PricingPlan& part : parts) {
    const std::size_t base = plan.targets.size();
    plan.cells.insert(plan.cells.end(), part.cells.begin(), part.cells.end());
    plan.full.insert(plan.full.end(), part.full.begin(), part.full.end());
    plan.targets.insert(plan.targets.end(), part.targets.begin(), part.targets.end());
    for (std::size_t k = 1; k < part.targetStart.size(); ++k) plan.targetStart.push_back(base + part.targetStart[k]);
  }
}
