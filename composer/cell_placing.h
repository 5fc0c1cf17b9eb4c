// Placing a scored MiniPic: the repeat limits and the acceptance rule over the cells of a
// pass in cell order and mode order, as one loop would run them, and painting every
// accepted candidate at full size.
#pragma once

#include <cstddef>

#include "composer/acceptance_rule.h"
#include "composer/offer.h"
#include "composer/tile_comparators.h"

// Runs the rule over the scored cells [first, end) of the pass, painting into the run's
// mosaic and setting the cells' best scores; adds what it painted to placed.
void placeCells(CompositionRun& run, const Offer& offer, std::size_t first, std::size_t end, const StepBuffers& buffers,
                PlacedCells& placed);

// The repeat limits and the rule for one candidate of the scored offer (in buffers), cell j
// of the pass in mode m (enabled), whose score is score. A candidate the limits refuse is
// rejected before the rule and draws nothing. When the rule takes the candidate, the cell's
// best score becomes the candidate's, the per-cell record (when the run keeps one) and the
// limits' counts follow, and the placement is counted in placed; the candidate is then
// painted by paintCandidate, before the offer's step ends. odds, when not null, is
// candidateOdds for the candidate against the cell's best score as it is now, worked out
// ahead. The draws come from generator: the run's own, or a copy the caller keeps through
// a run of calls (in a register) and hands back after. True when taken. Called on one
// thread, in cell and mode order.
// Inline, since the placing thread runs it for every candidate it looks at and most are
// turned away; what a take notes is out of line (noteTake).
inline bool acceptInCell(CompositionRun& run, const Offer& offer, const StepBuffers& buffers, std::int32_t score,
                         std::size_t j, int m, const CandidateOdds* odds, Generator& generator, PlacedCells& placed);

// The limits' answer for cell j of the pass (the limits come before the rule: a candidate
// they refuse draws nothing), and what a take sets: the cell's best score, the record, the
// limits' counts and the placement in placed.
bool limitsAdmitCandidate(CompositionRun& run, const Offer& offer, std::size_t j);
void noteTake(CompositionRun& run, const Offer& offer, const StepBuffers& buffers, std::int32_t score, std::size_t j,
              int m, PlacedCells& placed);

// Paints the taken candidate (j, m) of the offer into the run's mosaic: the MiniPic's tile
// adjusted towards the cell, mirrored when it scored lower mirrored. workingTile holds a
// tile's pixels; the pixels of other cells are not touched.
void paintCandidate(CompositionRun& run, const Offer& offer, const StepBuffers& buffers, std::size_t j, int m,
                    std::uint8_t* workingTile);

// Paints the offer's MiniPic into cell j of the pass in mode, mirrored or not, as
// paintCandidate does for a scored candidate.
void paintInCell(CompositionRun& run, const Offer& offer, const StepBuffers& buffers, std::size_t j,
                 AdjustmentMode mode, bool mirrored, std::uint8_t* workingTile);

// Both, as one loop would: the rule, and the painting of a candidate it takes.
bool placeCandidate(CompositionRun& run, const Offer& offer, const StepBuffers& buffers, std::size_t j, int m,
                    PlacedCells& placed);

inline bool acceptInCell(CompositionRun& run, const Offer& offer, const StepBuffers& buffers, std::int32_t score,
                         std::size_t j, int m, const CandidateOdds* odds, Generator& generator, PlacedCells& placed) {
  // A mode that does not apply has no parameters to paint with. The rule rejects it
  // without a draw for any repeat percentage the panel lets through; one far below 0
  // (typed while a job ran) would let it in.
  if (score == NO_SCORE) return false;
  if (run.limits.active() && !limitsAdmitCandidate(run, offer, j)) return false;
  // The pass's cells are held in a row: cell j of the pass is j cells on from its first.
  const bool taken = decideCandidate(
      odds != nullptr ? *odds : candidateOdds(score, (&run.bestScore(offer.firstRow, 0))[j], run.settings), generator);
  if (!taken) return false;
  noteTake(run, offer, buffers, score, j, m, placed);
  return true;
}
