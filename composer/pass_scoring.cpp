// The ways a pass is scored. With the two comparators each cell's target pixels come from
// the pass's cell table, classified and reversed once per pass, every candidate is scored
// plain and mirrored at once, and the adjustments' parameters come from terms worked out
// once per pass for the cells and once per offer for the MiniPic: on the AVX-512 path
// whole offers at a time, on the AVX2 and plain paths one cell and mode at a time. Under
// the scalar switch QUILTORA_SCALAR=1 (or with another comparator) the plain loop calls the
// comparator itself and prepares every pair from the averages, which the tests compare
// with. Every way gives the same scores and mirrored marks.
#include "composer/pass_scoring.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "common/thread_settings.h"
#include "composer/tile_comparators.h"

namespace {

// Reverses the order of the pixels within each row.
void mirrorRows(std::uint8_t* pixels, int width, int height) {
  for (int row = 0; row < height; ++row) {
    std::uint8_t* left = pixels + static_cast<std::size_t>(row) * width * 4;
    std::uint8_t* right = left + static_cast<std::size_t>(width - 1) * 4;
    for (; left < right; left += 4, right -= 4) {
      std::uint8_t t[4];
      std::memcpy(t, left, 4);
      std::memcpy(left, right, 4);
      std::memcpy(right, t, 4);
    }
  }
}

// The plain loop: each mode of each cell prepared from the averages, applied to a working
// copy and scored by the comparator, then mirrored and scored again.
void scoreCells(const PassScoring& pass, const Offer& offer, std::size_t first, std::size_t end,
                const StepBuffers& out) {
  const CompositionRun& run = *pass.run;
  const CompositionSettings& settings = run.settings;
  const std::size_t quickBytes = offer.quickPixels * 4;
  alignas(32) std::uint8_t workingQuick[kMaxQuickPixels * 4];
  bool quickDirty = true;
  for (std::size_t j = first; j < end; ++j) {
    const std::int32_t cy = pass.firstRow + static_cast<std::int32_t>(j / run.cellsAcross);
    const std::int32_t cx = static_cast<std::int32_t>(j % run.cellsAcross);
    const float* cellAverage = run.cellAverage(cy, cx);
    const int qx = cx * offer.quickWidth, qy = run.heldCellRow(cy) * offer.quickHeight;
    std::int32_t lowest = NO_SCORE;
    std::uint8_t flipped = 0;
    for (int m = 0; m < kAdjustmentModeCount; ++m) {
      std::int32_t& score = out.scores[j * kAdjustmentModeCount + m];
      score = NO_SCORE;
      if (!settings.modeEnabled[m]) continue;
      const auto mode = static_cast<AdjustmentMode>(m);
      AdjustmentParams params;
      if (!prepareAdjustment(mode, offer.tileAverage, cellAverage, settings, &params)) continue;
      if (quickDirty) std::memcpy(workingQuick, offer.pristineQuick, quickBytes);
      quickDirty = true;
      applyAdjustmentScalar(mode, params, workingQuick, offer.quickPixels);
      score = settings.comparator(workingQuick, run.heldQuickTarget(), qx, qy, offer.quickWidth, offer.quickHeight);
      if (settings.mirror) {
        mirrorRows(workingQuick, offer.quickWidth, offer.quickHeight);
        const std::int32_t again =
            settings.comparator(workingQuick, run.heldQuickTarget(), qx, qy, offer.quickWidth, offer.quickHeight);
        // An equal score keeps the unmirrored candidate.
        if (again < score) {
          score = again;
          flipped = static_cast<std::uint8_t>(flipped | 1u << m);
        }
      }
      if (score < lowest) lowest = score;
    }
    out.lowest[j] = lowest;
    out.mirrored[j] = flipped;
  }
}

// The pass's cell table, made on the run's first need and filled on the pass's first offer.
// False when there is no memory for it.
bool preparePassTable(CompositionRun& run, const PassScoring& pass) {
  if (run.cellTable == nullptr) {
    const std::int32_t rows = run.rowsPerPass < run.cellsDown ? run.rowsPerPass : run.cellsDown;
    const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(run.cellsAcross);
    std::size_t words;
    if (!(pass.laneTable ? laneTableWords(cells, pass.quickWidth, pass.quickHeight, &words)
                         : cellTableWords(cells, pass.quickWidth, pass.quickHeight, &words)))
      return false;
    run.cellTable = alignedArray<std::uint32_t>(words);
    if (run.cellTable == nullptr) return false;
    run.cellTablePass = -1;
  }
  if (run.cellTablePass != run.passIndex) {
    const auto rows = static_cast<std::int32_t>(pass.cells / static_cast<std::size_t>(run.cellsAcross));
    if (pass.laneTable)
      fillLaneTable(run.heldQuickTarget(), run.heldCellRow(pass.firstRow), rows, run.cellsAcross, pass.quickWidth,
                    pass.quickHeight, run.cellTable.get(), run.pool);
    else
      fillCellTable(run.heldQuickTarget(), run.heldCellRow(pass.firstRow), rows, run.cellsAcross, pass.quickWidth,
                    pass.quickHeight, run.cellTable.get(), run.pool);
    run.cellTablePass = run.passIndex;
  }
  return true;
}

}  // namespace

void preparePassScoring(CompositionRun& run, VectorPath path, PassScoring* pass) {
  pass->run = &run;
  pass->quickWidth = run.tileWidth / 4;
  pass->quickHeight = run.tileHeight / 4;
  pass->quickPixels = static_cast<std::size_t>(pass->quickWidth) * pass->quickHeight;
  // Tiles are at most Large (startComposition refuses other sizes): 16 x 12 quick pixels.
  assert(pass->quickPixels <= kMaxQuickPixels && "quick-info larger than a Large tile's");
  pass->firstRow = run.passIndex * run.rowsPerPass;
  std::int32_t endRow = pass->firstRow + run.rowsPerPass;
  if (endRow > run.cellsDown) endRow = run.cellsDown;
  pass->cells = static_cast<std::size_t>(endRow - pass->firstRow) * static_cast<std::size_t>(run.cellsAcross);
  pass->limits = adjustmentLimits(run.settings);
  pass->path = supportedVectorPath(path);
  // The table's layout is the run's: made by its first pass, for the path of its tuning.
  pass->laneTable = pass->path == VectorPath::Avx512 && avx512OfferScorer() != nullptr;
  pass->cellGrain = pass->laneTable ? 16 : 1;
  const TileComparator comparator = run.settings.comparator;
  pass->kind = comparator == compareFast ? ComparatorKind::Fast : ComparatorKind::Accurate;
  // The pass's cells are held in a row: their averages from its first cell's on.
  const float* averages = run.cellAverage(pass->firstRow, 0);
  pass->tabled = !scalarPathForced() && (comparator == compareFast || comparator == compareAccurate) &&
                 preparePassTable(run, *pass) && makePassCellTerms(averages, pass->cells, &pass->terms, run.pool);
  pass->table = run.cellTable.get();
  pass->narrowedTable.reset();
  pass->narrowedAverages.clear();
}

bool narrowPassScoring(const CompositionRun& run, const std::int32_t* cells, std::size_t count, PassScoring* pass) {
  if (!pass->tabled || !pass->laneTable || count == 0) return false;
  std::size_t words;
  if (!laneTableWords(count, pass->quickWidth, pass->quickHeight, &words)) return false;
  AlignedArray<std::uint32_t> table = alignedArray<std::uint32_t>(words);
  std::vector<float> averages;
  PassCellTermsBlock terms;
  try {
    averages.resize(count * 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (table == nullptr) return false;
  const float* passAverages = run.cellAverage(pass->firstRow, 0);
  for (std::size_t k = 0; k < count; ++k)
    std::copy_n(passAverages + static_cast<std::size_t>(cells[k]) * 3, 3, averages.data() + k * 3);
  if (!makePassCellTerms(averages.data(), count, &terms, run.pool)) return false;
  fillLaneTableOfCells(run.heldQuickTarget(), run.heldCellRow(pass->firstRow), run.cellsAcross, cells, count,
                       pass->quickWidth, pass->quickHeight, table.get(), run.pool);
  pass->cells = count;
  pass->terms = std::move(terms);
  pass->narrowedTable = std::move(table);
  pass->narrowedAverages = std::move(averages);
  pass->table = pass->narrowedTable.get();
  return true;
}

void prepareOffer(const PassScoring& pass, const MiniPic& miniPic, std::int32_t miniPicIndex,
                  const StepBuffers& buffers, HueInfo* quickHues, Offer* offer) {
  const CompositionRun& run = *pass.run;
  const std::size_t tileBytes = static_cast<std::size_t>(run.tileWidth) * run.tileHeight * 4;
  std::memcpy(buffers.pristineTile, levelPixels(miniPic, run.tileLevel), tileBytes);
  pixelHueInfos(buffers.pristineTile, tileBytes / 4, buffers.tileHues);
  prepareScoringOffer(pass, miniPic, miniPicIndex, buffers, quickHues, offer);
}

void prepareScoringOffer(const PassScoring& pass, const MiniPic& miniPic, std::int32_t miniPicIndex,
                         const StepBuffers& buffers, HueInfo* quickHues, Offer* offer) {
  const CompositionRun& run = *pass.run;
  offer->run = &run;
  offer->miniPicIndex = miniPicIndex;
  offer->quickWidth = pass.quickWidth;
  offer->quickHeight = pass.quickHeight;
  offer->quickPixels = pass.quickPixels;
  offer->firstRow = pass.firstRow;
  std::memcpy(buffers.pristineQuick, levelPixels(miniPic, run.quickLevel), pass.quickPixels * 4);
  offer->pristineQuick = buffers.pristineQuick;
  pixelHueInfos(buffers.pristineQuick, pass.quickPixels, quickHues);
  offer->quickHueInfo = quickHues;

  const float q = static_cast<float>(16.0 / (run.tileWidth * run.tileHeight));
  double red = 0, green = 0, blue = 0;
  const std::uint8_t* p = buffers.pristineQuick;
  for (std::size_t i = 0; i < pass.quickPixels; ++i, p += 4) {
    red += p[2] * static_cast<double>(q);
    green += p[1] * static_cast<double>(q);
    blue += p[0] * static_cast<double>(q);
  }
  offer->tileAverage[0] = static_cast<float>(red);
  offer->tileAverage[1] = static_cast<float>(green);
  offer->tileAverage[2] = static_cast<float>(blue);
  offer->tileTerms = colourTerms(offer->tileAverage, true);
}

void scoreOffer(const PassScoring& pass, const Offer& offer, std::size_t first, std::size_t end,
                const StepBuffers& buffers) {
  if (first >= end) return;
  if (!pass.tabled) {
    scoreCells(pass, offer, first, end, buffers);
    return;
  }
  const CompositionSettings& settings = pass.run->settings;
  OfferJob job;
  job.kind = pass.kind;
  job.mirror = settings.mirror;
  for (int m = 0; m < kAdjustmentModeCount; ++m) job.modeEnabled[m] = settings.modeEnabled[m];
  job.table = pass.table;
  job.quickWidth = pass.quickWidth;
  job.quickHeight = pass.quickHeight;
  job.cells = pass.terms.terms;
  job.limits = pass.limits;
  job.tile = offer.tileTerms;
  job.pristineQuick = offer.pristineQuick;
  job.quickHues = offer.quickHueInfo;
  job.first = first;
  job.end = end;
  job.scores = buffers.scores;
  job.lowest = buffers.lowest;
  job.mirrored = buffers.mirrored;
  assert(first % pass.cellGrain == 0 && "a range of the lane table starts inside a group");
  if (pass.laneTable) {
    avx512OfferScorer()(job);
    return;
  }
  scoreOfferByCell(job, cellScorerFor(pass.path), adjustmentKernelsFor(pass.path));
}
