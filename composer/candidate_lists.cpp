// Candidate lists: while being filled a list takes each candidate offered as it comes, and
// once it has no room left keeps its best in one selection, so that a candidate costs a
// comparison or two however long the lists are (a heap's sifting grows with the length).
#include "composer/candidate_lists.h"

#include <algorithm>
#include <climits>

#include "common/checked_size.h"
#include "common/worker_pool.h"

bool CandidateLists::make(std::size_t lists, const std::int32_t* lengths, std::int32_t spare) {
  release();
  if (spare < 0) return false;
  // At least one place to spare, so that a full list always makes room by keeping its best.
  spare = std::max(spare, 1);
  std::size_t startsCount;
  if (!checkedAdd(lists, 1, &startsCount)) return false;
  AlignedArray<std::size_t> start = alignedArray<std::size_t>(startsCount);
  if (start == nullptr) return false;
  std::size_t total = 0;
  for (std::size_t i = 0; i < lists; ++i) {
    start[i] = total;
    if (lengths[i] < 0 || lengths[i] > INT32_MAX - spare ||
        !checkedAdd(total, static_cast<std::size_t>(lengths[i]) + static_cast<std::size_t>(spare), &total))
      return false;
  }
  start[lists] = total;
  AlignedArray<Candidate> entries = alignedArray<Candidate>(total == 0 ? 1 : total);
  AlignedArray<std::int32_t> counts = alignedArray<std::int32_t>(lists == 0 ? 1 : lists);
  AlignedArray<std::int32_t> leftOff = alignedArray<std::int32_t>(lists == 0 ? 1 : lists);
  if (entries == nullptr || counts == nullptr || leftOff == nullptr) return false;
  std::fill(counts.get(), counts.get() + lists, 0);
  std::fill(leftOff.get(), leftOff.get() + lists, kNothingLeftOff);
  lists_ = lists;
  spare_ = spare;
  start_ = std::move(start);
  entries_ = std::move(entries);
  count_ = std::move(counts);
  leftOff_ = std::move(leftOff);
  return true;
}

void CandidateLists::release() {
  lists_ = 0;
  spare_ = 0;
  start_.reset();
  entries_.reset();
  count_.reset();
  leftOff_.reset();
}

void CandidateLists::keepBest(std::size_t slot) {
  Candidate* list = entries_.get() + start_[slot];
  std::int32_t& count = count_[slot];
  const std::int32_t length = this->length(slot);
  if (count <= length) return;
  // The order is total (no two candidates of a list share a MiniPic), so the best are the
  // same whichever way they are picked.
  std::nth_element(list, list + length, list + count, candidateBefore);
  std::int32_t& leftOff = leftOff_[slot];
  for (std::int32_t i = length; i < count; ++i) leftOff = std::min(leftOff, list[i].score);
  count = length;
}

void CandidateLists::offer(std::size_t slot, const Candidate& candidate) {
  const std::int32_t length = this->length(slot);
  std::int32_t& count = count_[slot];
  if (length == 0) {
    leftOff_[slot] = std::min(leftOff_[slot], candidate.score);
    return;
  }
  if (count == length + spare_) keepBest(slot);
  entries_[start_[slot] + static_cast<std::size_t>(count++)] = candidate;
}

void CandidateLists::finish(WorkerPool* pool) {
  runRangesOn(pool, lists_, [&](int, std::size_t first, std::size_t last) {
    for (std::size_t slot = first; slot < last; ++slot) {
      keepBest(slot);
      Candidate* list = entries_.get() + start_[slot];
      std::sort(list, list + count_[slot], candidateBefore);
    }
  });
}

bool CandidateLists::extend(const std::int32_t* slots, std::size_t count, const CandidateLists& extra,
                            WorkerPool* pool) {
  AlignedArray<std::int32_t> lengths = alignedArray<std::int32_t>(lists_ == 0 ? 1 : lists_);
  if (lengths == nullptr) return false;
  for (std::size_t i = 0; i < lists_; ++i) lengths[i] = this->count(i);
  for (std::size_t k = 0; k < count; ++k) lengths[static_cast<std::size_t>(slots[k])] += extra.count(k);
  CandidateLists merged;
  if (!merged.make(lists_, lengths.get())) return false;
  runRangesOn(pool, lists_, [&](int, std::size_t first, std::size_t last) {
    // The first of extra's lists for these: slots ascend.
    std::size_t k =
        static_cast<std::size_t>(std::lower_bound(slots, slots + count, static_cast<std::int64_t>(first),
                                                  [](std::int32_t slot, std::int64_t i) { return slot < i; }) -
                                 slots);
    for (std::size_t i = first; i < last; ++i) {
      Candidate* to = merged.entries_.get() + merged.start_[i];
      if (k < count && static_cast<std::size_t>(slots[k]) == i) {
        std::merge(list(i), list(i) + this->count(i), extra.list(k), extra.list(k) + extra.count(k), to,
                   candidateBefore);
        ++k;
      } else {
        std::copy(list(i), list(i) + this->count(i), to);
      }
      merged.count_[i] = lengths[i];
      merged.leftOff_[i] = leftOff_[i];
    }
  });
  *this = std::move(merged);
  return true;
}
