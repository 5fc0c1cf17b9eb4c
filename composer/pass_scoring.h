// Scoring one MiniPic against the cells of a pass, in every mode, plain and mirrored. The
// scores depend only on the MiniPic, the cell and the mode, so any range of cells may be
// scored on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "composer/cell_scoring.h"
#include "composer/offer.h"

// Scores cells of the pass: by the pass's cell table, or by the plain loop under the scalar
// switch, with a comparator of another kind, or without memory for the table.
struct PassScorer {
  const Offer* offer;
  bool tabled;
  ComparatorKind kind;
  std::int32_t* scores;
  std::uint8_t* mirrored;

  // Scores the cells [first, end) of the pass (counted row-major from its first cell).
  void operator()(std::size_t first, std::size_t end) const;
};

// The scorer of the step; makes or refills the run's cell table on the way.
PassScorer passScorer(CompositionRun& run, const Offer& offer, std::size_t passCells,
                      std::int32_t* scores, std::uint8_t* mirrored);
