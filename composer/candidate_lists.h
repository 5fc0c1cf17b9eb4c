// Each cell's candidate MiniPics for the best assignment: the best few of every MiniPic,
// filled as the MiniPics are scored in database order, with the lowest score the list had to
// leave off, which bounds every pair not on it; and later any pair the prices show might
// lower the sum, added to the list (best_placement.h).
//
// Candidates are ordered by score, then by their place in the database; since they come in
// database order, a later candidate with the score of one on a full list is left off.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/aligned_buffer.h"

class WorkerPool;

// A MiniPic for a cell: its score in the cell's best mode and mirroring.
struct Candidate {
  std::int32_t score;
  std::int32_t miniPic;   // its place in the database list, from 0
  std::uint8_t mode;      // the AdjustmentMode of the score (the first such mode)
  std::uint8_t mirrored;  // 1 when the score is the mirrored candidate's
  std::uint8_t active;    // 1 when the assignment's network has the pair (best_placement.h)
};

inline bool candidateBefore(const Candidate& a, const Candidate& b) {
  return a.score < b.score || (a.score == b.score && a.miniPic < b.miniPic);
}

// The leftOff of a list that left nothing off.
constexpr std::int32_t kNothingLeftOff = INT32_MAX;

class CandidateLists {
 public:
  // Lists for `lists` slots, slot i at most lengths[i] long (0 or more), each with room for
  // `spare` candidates more (at least one) while it is filled; false when the total
  // overflows or memory runs out.
  bool make(std::size_t lists, const std::int32_t* lengths, std::int32_t spare = 0);
  void release();

  // Offers a candidate to a slot's list; candidates must come in database order.
  void offer(std::size_t slot, const Candidate& candidate);
  // Sorts every list best first; done once every candidate has been offered. With a pool,
  // ranges of lists on its threads.
  void finish(WorkerPool* pool = nullptr);

  std::size_t lists() const { return lists_; }
  std::int32_t length(std::size_t slot) const {
    return static_cast<std::int32_t>(start_[slot + 1] - start_[slot]) - spare_;
  }
  // While the lists are filled, a list may hold up to `spare` candidates beyond its length,
  // in no order; after finish, at most its length, best first.
  std::int32_t count(std::size_t slot) const { return count_[slot]; }
  const Candidate* list(std::size_t slot) const { return entries_.get() + start_[slot]; }
  // The lowest score of a candidate offered to the slot and not on its list (while the
  // lists are filled: of those left off so far, which every later one on it beats).
  std::int32_t leftOff(std::size_t slot) const { return leftOff_[slot]; }
  // The lengths of all lists together.
  std::size_t capacity() const { return lists_ == 0 ? 0 : start_[lists_] - lists_ * static_cast<std::size_t>(spare_); }

  Candidate* list(std::size_t slot) { return entries_.get() + start_[slot]; }

  // Adds to the lists of slots[0..count) (ascending) the candidates of extra's lists 0..count
  // (none of them on the list already), keeping every list in order; leftOff stays. False
  // when memory runs out (nothing changes).
  bool extend(const std::int32_t* slots, std::size_t count, const CandidateLists& extra, WorkerPool* pool = nullptr);

 private:
  // Keeps a list's `length` best and notes the lowest score of the others in leftOff.
  void keepBest(std::size_t slot);

  std::size_t lists_ = 0;
  std::int32_t spare_ = 0;
  AlignedArray<std::size_t> start_;  // lists_ + 1 entries: where each list begins
  AlignedArray<Candidate> entries_;
  AlignedArray<std::int32_t> count_;
  AlignedArray<std::int32_t> leftOff_;
};
