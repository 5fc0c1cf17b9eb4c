// The limits on repeats under the acceptance rule: no MiniPic in more than maxUses cells at
// once, and never the same MiniPic twice within minDistance cells. A candidate that a limit
// refuses is rejected before the rule, so it draws nothing and the draws of every other
// candidate fall as they would; a MiniPic replaced in a cell gives its use back.
//
// The checks are made on the placing thread (acceptInCell), in cell and mode order, from the
// per-cell record, whatever thread scored the candidate.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/aligned_buffer.h"

struct CompositionRun;
struct Offer;

struct PlacementLimits {
  std::int32_t maxUses = 0;      // 0: no limit
  std::int32_t minDistance = 0;  // 0: no limit
  // maxUses: per MiniPic place, the cells it fills.
  AlignedArray<std::int32_t> uses;
  // minDistance: the cells holding each MiniPic as a doubly linked list (per MiniPic place
  // the first cell, per cell the next and previous; -1 ends), so that an offer finds the
  // cells its MiniPic already holds without looking at the others.
  AlignedArray<std::int32_t> firstHolder;
  AlignedArray<std::int32_t> nextHolder;
  AlignedArray<std::int32_t> previousHolder;
  // minDistance: per cell of a pass, equal to mark when a cell within minDistance holds the
  // MiniPic being offered. A new offer takes a new mark, so nothing is ever cleared.
  AlignedArray<std::uint32_t> nearMark;
  std::uint32_t mark = 0;
  std::int64_t markedOffer = -1;  // the pass and MiniPic place the marks are for
  // Candidates a limit refused, of those that reached the rule: with early rejection on,
  // a candidate the rule would turn away without a draw is passed over before the limits
  // see it, so the count (never the result) depends on the run's tuning.
  std::int64_t rejections = 0;

  bool active() const { return maxUses > 0 || minDistance > 0; }
  // Releases the tables; the limits and the count of refusals stay, for after the run.
  void releaseTables() {
    uses.reset();
    firstHolder.reset();
    nextHolder.reset();
    previousHolder.reset();
    nearMark.reset();
    markedOffer = -1;
  }
};

// Makes the limits' tables for the run's grid, database and placement options; false when
// memory runs out.
bool makePlacementLimits(CompositionRun& run);

// Whether the limits let the offered MiniPic into the cell (row-major index cell, index
// passCell within the offer's pass). Counts a refusal.
bool limitsAdmit(CompositionRun& run, const Offer& offer, std::size_t cell, std::size_t passCell);

// Records that the offered MiniPic was painted into the cell with mode and mirroring and
// score, giving the use of the MiniPic it replaces back. Needs the per-cell record.
void notePlacement(CompositionRun& run, const Offer& offer, std::size_t cell, int mode, bool mirrored,
                   std::int32_t score);
