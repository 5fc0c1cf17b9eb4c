// --max-uses and --min-distance under the acceptance rule, and the per-cell record that both
// read. The near marks of an offer are made once, from the cells its MiniPic already holds,
// and grow as the offer is placed, so a check costs one comparison whatever the distance.
#include "composer/placement_limits.h"

#include <algorithm>
#include <cstring>

#include "composer/composition_run.h"
#include "composer/offer.h"

namespace {

std::int64_t offerKey(const Offer& offer) {
  return (static_cast<std::int64_t>(offer.firstRow) << 32) | static_cast<std::uint32_t>(offer.miniPicIndex);
}

// The cell rows of the offer's pass: [first, end).
void passRows(const CompositionRun& run, const Offer& offer, std::int64_t* first, std::int64_t* end) {
  *first = offer.firstRow;
  *end = std::min<std::int64_t>(std::int64_t{offer.firstRow} + run.rowsPerPass, run.cellsDown);
}

// Marks the cells of the offer's pass within minDistance of cell holder, but not holder itself.
void markAround(CompositionRun& run, const Offer& offer, std::int32_t holder) {
  PlacementLimits& limits = run.limits;
  const std::int64_t across = run.cellsAcross, d = limits.minDistance;
  const std::int64_t hx = holder % across, hy = holder / across;
  std::int64_t first, end;
  passRows(run, offer, &first, &end);
  const std::int64_t top = std::max(first, hy - d), bottom = std::min(end - 1, hy + d);
  const std::int64_t left = std::max<std::int64_t>(0, hx - d), right = std::min(across - 1, hx + d);
  for (std::int64_t y = top; y <= bottom; ++y) {
    std::uint32_t* row = limits.nearMark.get() + (y - first) * across;
    for (std::int64_t x = left; x <= right; ++x)
      if (x != hx || y != hy) row[x] = limits.mark;
  }
}

// Marks, once per offer, the cells near every cell its MiniPic holds (in any pass).
void markNearHolders(CompositionRun& run, const Offer& offer) {
  PlacementLimits& limits = run.limits;
  const std::int64_t key = offerKey(offer);
  if (limits.markedOffer == key) return;
  limits.markedOffer = key;
  if (++limits.mark == 0) {
    // After 2^32 offers the old marks would come back: clear them once.
    const std::size_t passCells =
        static_cast<std::size_t>(std::min(run.rowsPerPass, run.cellsDown)) * static_cast<std::size_t>(run.cellsAcross);
    std::memset(limits.nearMark.get(), 0, passCells * sizeof(std::uint32_t));
    limits.mark = 1;
  }
  for (std::int32_t h = limits.firstHolder[offer.miniPicIndex]; h >= 0; h = limits.nextHolder[h])
    markAround(run, offer, h);
}

void unlinkHolder(PlacementLimits& limits, std::int32_t miniPic, std::int32_t cell) {
  const std::int32_t next = limits.nextHolder[cell], previous = limits.previousHolder[cell];
  if (previous >= 0) limits.nextHolder[previous] = next;
  else limits.firstHolder[miniPic] = next;
  if (next >= 0) limits.previousHolder[next] = previous;
}

void linkHolder(PlacementLimits& limits, std::int32_t miniPic, std::int32_t cell) {
  const std::int32_t first = limits.firstHolder[miniPic];
  limits.nextHolder[cell] = first;
  limits.previousHolder[cell] = -1;
  if (first >= 0) limits.previousHolder[first] = cell;
  limits.firstHolder[miniPic] = cell;
}

template <class T>
bool filled(AlignedArray<T>* array, std::size_t count, T value) {
  *array = alignedArray<T>(count);
  if (*array == nullptr) return false;
  std::fill(array->get(), array->get() + count, value);
  return true;
}

}  // namespace

bool makePlacementLimits(CompositionRun& run) {
  PlacementLimits& limits = run.limits;
  limits = PlacementLimits{};
  if (run.placement.mode != PlacementMode::Rule) return true;
  limits.maxUses = run.placement.maxUses;
  limits.minDistance = run.placement.minDistance;
  const std::size_t cells = static_cast<std::size_t>(run.cellsAcross) * static_cast<std::size_t>(run.cellsDown);
  const std::size_t miniPics = static_cast<std::size_t>(run.miniPicCount);
  if (limits.maxUses > 0 && !filled<std::int32_t>(&limits.uses, miniPics, 0)) return false;
  if (limits.minDistance > 0) {
    const std::size_t passCells =
        static_cast<std::size_t>(std::min(run.rowsPerPass, run.cellsDown)) * static_cast<std::size_t>(run.cellsAcross);
    if (!filled<std::int32_t>(&limits.firstHolder, miniPics, -1) ||
        !filled<std::int32_t>(&limits.nextHolder, cells, -1) ||
        !filled<std::int32_t>(&limits.previousHolder, cells, -1) ||
        !filled<std::uint32_t>(&limits.nearMark, passCells, 0))
      return false;
  }
  return true;
}

bool limitsAdmit(CompositionRun& run, const Offer& offer, std::size_t cell, std::size_t passCell) {
  PlacementLimits& limits = run.limits;
  // A MiniPic that already fills the cell (placed by an earlier mode of this offer) takes
  // no further use.
  const bool holds = run.cellRecord[cell].miniPic == offer.miniPicIndex;
  if (limits.maxUses > 0 && !holds && limits.uses[offer.miniPicIndex] >= limits.maxUses) {
    ++limits.rejections;
    return false;
  }
  if (limits.minDistance > 0) {
    markNearHolders(run, offer);
    if (limits.nearMark[passCell] == limits.mark) {
      ++limits.rejections;
      return false;
    }
  }
  return true;
}

void notePlacement(CompositionRun& run, const Offer& offer, std::size_t cell, int mode, bool mirrored,
                   std::int32_t score) {
  CellPlacement& record = run.cellRecord[cell];
  const std::int32_t miniPic = offer.miniPicIndex;
  PlacementLimits& limits = run.limits;
  if (record.miniPic != miniPic) {
    const auto at = static_cast<std::int32_t>(cell);
    if (limits.maxUses > 0) {
      if (record.miniPic >= 0) --limits.uses[record.miniPic];
      ++limits.uses[miniPic];
    }
    if (limits.minDistance > 0) {
      if (record.miniPic >= 0) unlinkHolder(limits, record.miniPic, at);
      linkHolder(limits, miniPic, at);
      // The offer's own placements keep its marks up to date.
      markNearHolders(run, offer);
      markAround(run, offer, at);
    }
  }
  record.miniPic = miniPic;
  record.score = score;
  record.mode = static_cast<std::uint8_t>(mode);
  record.mirrored = mirrored ? 1 : 0;
}
