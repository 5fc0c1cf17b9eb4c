// Scoring one MiniPic against the cells of a pass, in every mode, plain and mirrored. The
// scores depend only on the MiniPic, the cell and the mode, so any range of cells may be
// scored on any thread, and the offers of a pass in any order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/vector_path.h"
#include "composer/cell_scoring.h"
#include "composer/offer.h"

// What every offer of a pass reads, made when the pass begins: the pass's cells in the
// run's cell table, their adjustment terms, the settings' limits and the path. Read only
// while the pass is scored.
struct PassScoring {
  const CompositionRun* run = nullptr;
  std::int32_t firstRow = 0;  // first cell row of the pass
  std::size_t cells = 0;      // cells of the pass
  int quickWidth = 0;
  int quickHeight = 0;
  std::size_t quickPixels = 0;
  // Scored from the cell table with the terms; otherwise (the scalar switch, a comparator of
  // another kind, no memory for the table) by the plain loop that calls the comparator.
  bool tabled = false;
  ComparatorKind kind = ComparatorKind::Accurate;
  VectorPath path = VectorPath::Plain;  // the kernels of the tabled path
  bool laneTable = false;               // the AVX-512 path: the run's table is a lane table
  // Cells a range scored at once must start at a multiple of: the lane table's groups.
  std::size_t cellGrain = 1;
  AdjustmentLimits limits;
  PassCellTermsBlock terms;
  const std::uint32_t* table = nullptr;  // the cell table the scorers read: the run's, or a narrowed one's
  // A scoring narrowed to some of the pass's cells (narrowPassScoring): its own lane table,
  // and the cells' averages, which terms points into.
  AlignedArray<std::uint32_t> narrowedTable;
  std::vector<float> narrowedAverages;
};

// Prepares the scoring of the run's current pass on path: fills the run's cell table with
// the pass (making the table on the run's first need) and works out the cells' terms.
void preparePassScoring(CompositionRun& run, VectorPath path, PassScoring* pass);

// Narrows a prepared scoring of the AVX-512 path to `count` of the pass's cells (counted from
// its first, in any order): cell k of the narrowed scoring is cells[k] of the pass, its
// scores the same, and a group of 16 of them is scored as one, wherever they lie in the
// pass. False, and the scoring left as it was, on other paths or when memory runs out.
bool narrowPassScoring(const CompositionRun& run, const std::int32_t* cells, std::size_t count, PassScoring* pass);

// Makes a MiniPic of the run's orientation, at place miniPicIndex of the database list,
// ready to be scored and painted: copies its levels into buffers (made with makeStepBuffers
// for the pass), works out its mean colour, its terms, its quick-info pixels' hues into
// quickHues (kMaxQuickPixels of them) and its tile's pixels' hues.
void prepareOffer(const PassScoring& pass, const MiniPic& miniPic, std::int32_t miniPicIndex,
                  const StepBuffers& buffers, HueInfo* quickHues, Offer* offer);
// The same, ready to be scored only: the tile, which only painting reads, is left out (the
// quick-info pixels are a sixteenth of its pixels).
void prepareScoringOffer(const PassScoring& pass, const MiniPic& miniPic, std::int32_t miniPicIndex,
                         const StepBuffers& buffers, HueInfo* quickHues, Offer* offer);

// Scores the offer against the cells [first, end) of the pass (counted row-major from its
// first cell; first a multiple of pass.cellGrain) into the buffers' scores, lowest and
// mirrored.
void scoreOffer(const PassScoring& pass, const Offer& offer, std::size_t first, std::size_t end,
                const StepBuffers& buffers);
