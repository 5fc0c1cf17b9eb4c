/*
 * Turns a picture's cells into tables of packed pixels and hue classes, then scores an adjusted
 * candidate against them by table lookup. The caller sizes a table with one of the word-count
 * functions, allocates it, fills it, and builds the per-cell colour terms from the averages.
 * scoreOfferByCell then takes each cell's terms and target, adjusts a copy of the candidate for
 * each enabled mode and hands it to a scorer. It reads the cell-by-cell layout only; the lane
 * layout interleaves sixteen cells and needs a different reader. Nothing is kept between calls:
 * all state lives in the caller's buffers.
 */
#include "composer/cell_scoring.h"

#include <cstdlib>
#include <cstring>
#include <functional>

#include "common/checked_size.h"
#include "common/worker_pool.h"
#include "composer/tile_comparators.h"

bool cellTableWords(std::size_t cells, int w, int h, std::size_t* words) {
  if (w <= 0 || h <= 0 || w > kMaxQuickPixels || w * h > kMaxQuickPixels) return false;
  std::size_t total;
  // Each pixel takes 4 words, and 8 spare words end the table: 10 cells of 4 x 3 need 10 * 48 + 8
  // = 488. On failure *words is left as it was.
  if (!checkedMultiply(cells, static_cast<std::size_t>(w) * h * 4, &total) || !checkedAdd(total, 8, &total))
    return false;
  *words = total;
  return true;
}

namespace {

// Bytes are blue, green, red in memory, hence the reversed arguments. The + 2 keeps the lowest
// hue, -2, from going negative and spilling into the max and min bits; accurateShare and the
// vector loaders subtract it again.
std::uint32_t packedHue(const std::uint8_t* p) {
  const PixelHue hue = classifyPixel(p[2], p[1], p[0]);
  return static_cast<std::uint32_t>(hue.hue + 2) | static_cast<std::uint32_t>(hue.max) << 8 |
         static_cast<std::uint32_t>(hue.min) << 16;
}

// Gives the same word as a little-endian load of the four bytes, so the AVX2 scorer can split
// table words and directly loaded candidate pixels with the same shifts. Red ends up in bits 16 to
// 23.
std::uint32_t packedPixel(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

namespace {

// One cell's w x h pixels of picture and their classes as the tables hold them: at(p, kind)
// is where pixel p's word of kind goes (0 pixel, 1 class, 2 and 3 both for the rows
// reversed). A cell outside the picture's rows (a lane table's filling) is all 0.
template <typename At>
void layOutCell(const PixelImage* picture, bool real, std::size_t cy, std::size_t cx, int w, int h, At at) {
  const std::size_t lineWords = static_cast<std::size_t>(picture->width);
  for (int row = 0; row < h; ++row) {
    // Lines follow one another without padding. With width 40 and 4 x 3 cells, row 1 of cell (2,
    // 5) starts at pixel (2 * 3 + 1) * 40 + 5 * 4 = 300, byte 1200.
    const std::uint8_t* line = picture->pixels + ((cy * h + row) * lineWords + cx * w) * 4;
    for (int i = 0; i < w; ++i) {
      const std::size_t plain = static_cast<std::size_t>(row) * w + i;
      // Only the column is turned round: with w = 4, pixel 0 of row 1 goes to plain word 4 and
      // reversed word 7.
      const std::size_t reversed = static_cast<std::size_t>(row) * w + (w - 1 - i);
      // For a filling cell the picture is not read; the zeros still have to be written, since the
      // vector code loads all sixteen lanes.
      const std::uint32_t pixel = real ? packedPixel(line + i * 4) : 0;
      const std::uint32_t hue = real ? packedHue(line + i * 4) : 0;
      at(plain, 0) = pixel;
      at(plain, 1) = hue;
      at(reversed, 2) = pixel;
      at(reversed, 3) = hue;
    }
  }
}

// Calls fill(first, last) over [0, count) on the pool's threads, or at once without one.
void shareOut(std::size_t count, WorkerPool* pool, const std::function<void(std::size_t, std::size_t)>& fill) {
  // fill captures its caller's locals by reference, so it must not run after this returns. It may
  // run on several threads at once, so each index has to write only its own output.
  if (pool == nullptr) {
    fill(0, count);
    return;
  }
  pool->runRanges(count, pool->threads(), [&](int, std::size_t first, std::size_t last) { fill(first, last); });
}

}  // namespace

void fillCellTable(const PixelImage* picture, std::int32_t firstRow, std::int32_t rows, std::int32_t cellsAcross, int w,
                   int h, std::uint32_t* table, WorkerPool* pool) {
  const std::size_t n = static_cast<std::size_t>(w) * h;
  const auto across = static_cast<std::size_t>(cellsAcross);
  const std::size_t cells = static_cast<std::size_t>(rows) * across;
  // Cell j owns words j * 4 * n up to the next cell's, so threads given different cells never
  // write the same word.
  shareOut(cells, pool, [&](std::size_t first, std::size_t last) {
    for (std::size_t j = first; j < last; ++j) {
      std::uint32_t* block = table + j * 4 * n;
      // j counts from the pass's first cell, while the picture is addressed from its top: with 40
      // cells across and firstRow 10, cell 85 is row 12, column 5.
      layOutCell(
          picture, true, static_cast<std::size_t>(firstRow) + j / across, j % across, w, h,
          [&](std::size_t p, int kind) -> std::uint32_t& { return block[static_cast<std::size_t>(kind) * n + p]; });
    }
  });
  // With 12 pixels a cell, the AVX2 scorer's second load covers words 8 to 15 of a block. For the
  // last cell's reversed classes that runs 4 words past the cells, into these.
  for (int i = 0; i < 8; ++i) table[cells * 4 * n + static_cast<std::size_t>(i)] = 0;
}

bool laneTableWords(std::size_t cells, int w, int h, std::size_t* words) {
  if (w <= 0 || h <= 0 || w > kMaxQuickPixels || w * h > kMaxQuickPixels) return false;
  std::size_t total;
  // Rounds up to whole groups, each 64 words a pixel: 20 cells of 4 x 3 make 2 groups, 2 * 12 * 64
  // = 1536 words. No spare words are needed because every read is a full 16-word vector inside a
  // group.
  if (!checkedAdd(cells, 15, &total) || !checkedMultiply(total / 16, static_cast<std::size_t>(w) * h * 64, &total))
    return false;
  *words = total;
  return true;
}

namespace {

// The lane table of `count` entries, entry k being cell cellOf(k) of the rows from firstRow
// on (counted row-major).
template <typename CellOf>
void fillLanes(const PixelImage* picture, std::int32_t firstRow, std::int32_t cellsAcross, std::size_t count,
               CellOf cellOf, int w, int h, std::uint32_t* table, WorkerPool* pool) {
  const std::size_t n = static_cast<std::size_t>(w) * h;
  const auto across = static_cast<std::size_t>(cellsAcross);
  // Work is shared by group, not by cell, because the sixteen cells of a group are interleaved in
  // one block.
  shareOut((count + 15) / 16, pool, [&](std::size_t first, std::size_t last) {
    for (std::size_t group = first; group < last; ++group) {
      std::uint32_t* block = table + group * n * 64;
      for (std::size_t lane = 0; lane < 16; ++lane) {
        const std::size_t k = group * 16 + lane;
        const bool real = k < count;
        // Lanes past count never call cellOf, so a list of chosen cells is not read beyond its
        // end.
        const std::size_t j = real ? cellOf(k) : 0;
        // Word of pixel p, kind and lane is p * 64 + kind * 16 + lane: pixel 3, kind 2, lane 5 is
        // word 229 of the group's block.
        layOutCell(picture, real, static_cast<std::size_t>(firstRow) + j / across, j % across, w, h,
                   [&](std::size_t p, int kind) -> std::uint32_t& {
                     return block[p * 64 + static_cast<std::size_t>(kind) * 16 + lane];
                   });
      }
    }
  });
}

}  // namespace

void fillLaneTable(const PixelImage* picture, std::int32_t firstRow, std::int32_t rows, std::int32_t cellsAcross, int w,
                   int h, std::uint32_t* table, WorkerPool* pool) {
  const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cellsAcross);
  fillLanes(
      picture, firstRow, cellsAcross, cells, [](std::size_t k) { return k; }, w, h, table, pool);
}

void fillLaneTableOfCells(const PixelImage* picture, std::int32_t firstRow, std::int32_t cellsAcross,
                          const std::int32_t* cells, std::size_t count, int w, int h, std::uint32_t* table,
                          WorkerPool* pool) {
  // The list may be in any order. The AVX-512 scorer uses one index for both table entry and cell
  // terms, so the terms must follow the list's order too.
  fillLanes(
      picture, firstRow, cellsAcross, count, [cells](std::size_t k) { return static_cast<std::size_t>(cells[k]); }, w,
      h, table, pool);
}

CellTarget cellTarget(const std::uint32_t* table, std::size_t index, int w, int h, bool mirrored) {
  const std::size_t n = static_cast<std::size_t>(w) * h;
  // Skips whole cells, then the two plain blocks when mirrored: with n = 12, cell 2 mirrored has
  // its pixels at word 120 and its classes at 132. The result points into the table and lives no
  // longer than it.
  const std::uint32_t* block = table + index * 4 * n + (mirrored ? 2 * n : 0);
  return CellTarget{block, block + n, static_cast<int>(n)};
}

namespace {

// One pixel pair's share of the score: the comparators' formulas on classified pixels.
int fastShare(int r, int g, int b, std::uint32_t target) {
  // The shift binds before the mask. Differences of 10, -5 and 0 give 2 * (5 + 10 + 5 + 0) = 40;
  // the summed term makes a shift of all channels the same way cost more than one that cancels
  // out.
  const int dr = static_cast<int>(target >> 16 & 0xFF) - r;
  const int dg = static_cast<int>(target >> 8 & 0xFF) - g;
  const int db = static_cast<int>(target & 0xFF) - b;
  return 2 * (std::abs(dr + dg + db) + std::abs(dr) + std::abs(dg) + std::abs(db));
}

int accurateShare(int r, int g, int b, const PixelHue& candidate, std::uint32_t target, std::uint32_t targetHue) {
  const int channels = std::abs(static_cast<int>(target >> 16 & 0xFF) - r) +
                       std::abs(static_cast<int>(target >> 8 & 0xFF) - g) +
                       std::abs(static_cast<int>(target & 0xFF) - b);
  const int max = static_cast<int>(targetHue >> 8 & 0xFF), min = static_cast<int>(targetHue >> 16 & 0xFF);
  // A grey pixel on either side has no usable hue, so the channel differences alone count,
  // doubled.
  if (max == min || candidate.max == candidate.min) return 2 * channels;
  int distance = std::abs(static_cast<int>(targetHue & 0xFF) - 2 - candidate.hue);
  // Hues lie on a circle of 96 steps, so the shorter way round counts: hues 2 and 90 are 88 apart,
  // which becomes 8.
  if (distance > 48) distance = 96 - distance;
  return std::abs(max - candidate.max) + std::abs(min - candidate.min) + (channels >> 4) + distance;
}

}  // namespace

void scoreCellScalar(ComparatorKind kind, const std::uint8_t* candidate, const CellTarget& plain,
                     const CellTarget* mirrored, std::int32_t* plainScore, std::int32_t* mirroredScore) {
  // A fast share is at most 2 * (765 + 765) = 3060, so 192 pixels reach 587520, far within 32
  // bits.
  std::int32_t score = 0, again = 0;
  const std::uint8_t* c = candidate;
  // plain.count bounds both targets, so mirrored must have as many pixels and candidate four bytes
  // for each.
  for (int i = 0; i < plain.count; ++i, c += 4) {
    const int r = c[2], g = c[1], b = c[0];
    if (kind == ComparatorKind::Fast) {
      score += fastShare(r, g, b, plain.pixels[i]);
      if (mirrored) again += fastShare(r, g, b, mirrored->pixels[i]);
    } else {
      // Classified once and used against both targets; the fast comparator never needs the class.
      const PixelHue hue = classifyPixel(r, g, b);
      score += accurateShare(r, g, b, hue, plain.pixels[i], plain.hues[i]);
      if (mirrored) again += accurateShare(r, g, b, hue, mirrored->pixels[i], mirrored->hues[i]);
    }
  }
  *plainScore = score;
  if (mirrored) *mirroredScore = again;
}

CellScorer cellScorerFor(VectorPath path) {
  // A null from vectorCellScorer falls through to the scalar scorer, so callers always get a
  // function they can call.
  const CellScorer vector = supportedVectorPath(path) != VectorPath::Plain ? vectorCellScorer() : nullptr;
  return vector != nullptr ? vector : scoreCellScalar;
}

std::size_t passCellTermsBytes(std::size_t passCells) {
  // Doubles first, then floats and words, then bytes: every array stays aligned.
  std::size_t doubles, words, total;
  // A cell takes 16 + 12 + 1 = 29 bytes, plus 64 for the block. The 12 covers the float hue and
  // the two words, all four bytes wide.
  if (!checkedMultiply(passCells, 2 * sizeof(double), &doubles) ||
      !checkedMultiply(passCells, 3 * sizeof(std::int32_t), &words) || !checkedAdd(doubles, words, &total) ||
      !checkedAdd(total, passCells + 64, &total))
    return 0;
  // Even 0 cells give 64 bytes, so a result of 0 can only mean overflow.
  return total;
}

bool makePassCellTerms(const float* averages, std::size_t passCells, PassCellTermsBlock* out, WorkerPool* pool) {
  const std::size_t total = passCellTermsBytes(passCells);
  if (total == 0) return false;
  out->block = alignedArray<std::uint8_t>(total);
  std::uint8_t* base = out->block.get();
  if (base == nullptr) return false;
  // These offsets must match the sizes in passCellTermsBytes: for 100 cells whiteness starts at
  // byte 800, hue at 1600, hueMin at 2000, hueMax at 2400 and grey at 2800.
  auto* brightness = reinterpret_cast<double*>(base);
  double* whiteness = brightness + passCells;
  auto* hue = reinterpret_cast<float*>(whiteness + passCells);
  auto* hueMin = reinterpret_cast<std::int32_t*>(hue + passCells);
  std::int32_t* hueMax = hueMin + passCells;
  auto* grey = reinterpret_cast<std::uint8_t*>(hueMax + passCells);
  shareOut(passCells, pool, [&](std::size_t first, std::size_t last) {
    for (std::size_t j = first; j < last; ++j) {
      const ColourTerms terms = colourTerms(averages + j * 3, true);
      brightness[j] = terms.brightness;
      whiteness[j] = terms.whiteness;
      hue[j] = terms.hue.hue;
      // Widened from bytes so that the AVX-512 code can load sixteen straight into 32-bit lanes.
      hueMin[j] = terms.hue.min;
      hueMax[j] = terms.hue.max;
      grey[j] = terms.grey ? 1 : 0;
    }
  });
  // averages stays the caller's array and is not copied into the block, so it must outlive the
  // terms.
  out->terms = PassCellTerms{averages, brightness, whiteness, hue, hueMin, hueMax, grey};
  return true;
}

ColourTerms cellColourTerms(const PassCellTerms& cells, std::size_t j) {
  ColourTerms terms;
  for (int i = 0; i < 3; ++i) terms.average[i] = cells.averages[j * 3 + i];
  terms.brightness = cells.brightness[j];
  terms.whiteness = cells.whiteness[j];
  terms.grey = cells.grey[j] != 0;
  // Not stored per cell, but derived again from the averages: black means all three are exactly 0.
  terms.black = terms.average[0] == 0 && terms.average[1] == 0 && terms.average[2] == 0;
  terms.hue.hue = cells.hue[j];
  terms.hue.min = static_cast<std::uint8_t>(cells.hueMin[j]);
  terms.hue.max = static_cast<std::uint8_t>(cells.hueMax[j]);
  return terms;
}

void scoreOfferByCell(const OfferJob& job, CellScorer scorer, const AdjustmentKernels& kernels) {
  const std::size_t quickPixels = static_cast<std::size_t>(job.quickWidth) * job.quickHeight;
  // Room for the largest quick-info, so quickWidth * quickHeight must not exceed kMaxQuickPixels.
  alignas(32) std::uint8_t workingQuick[kMaxQuickPixels * 4];
  for (std::size_t j = job.first; j < job.end; ++j) {
    const ColourTerms cell = cellColourTerms(job.cells, j);
    const CellTarget plain = cellTarget(job.table, j, job.quickWidth, job.quickHeight, false);
    const CellTarget reversed = cellTarget(job.table, j, job.quickWidth, job.quickHeight, true);
    std::int32_t lowest = NO_SCORE;
    std::uint8_t flipped = 0;
    for (int m = 0; m < kAdjustmentModeCount; ++m) {
      std::int32_t& score = job.scores[j * kAdjustmentModeCount + m];
      // Set before the checks below, so a mode that is off or does not apply leaves no stale
      // score. Taking the minimum relies on NO_SCORE lying above real scores.
      score = NO_SCORE;
      if (!job.modeEnabled[m]) continue;
      const auto mode = static_cast<AdjustmentMode>(m);
      AdjustmentParams params;
      if (!pairAdjustment(mode, job.tile, cell, job.limits, &params)) continue;
      // Adjustments work in place, so each mode starts from a fresh copy; otherwise it would
      // adjust the previous mode's result.
      std::memcpy(workingQuick, job.pristineQuick, quickPixels * 4);
      if (mode == AdjustmentMode::HueShift)
        kernels.shiftKnownHues(workingQuick, job.quickHues, quickPixels, params.cellInfo, params.hueChange);
      else kernels.apply(mode, params, workingQuick, quickPixels);
      std::int32_t again = 0;
      // Reversing the target's rows pairs the same pixels as mirroring the candidate would, so one
      // adjusted copy serves both scores.
      scorer(job.kind, workingQuick, plain, job.mirror ? &reversed : nullptr, &score, &again);
      // An equal score keeps the unmirrored candidate.
      if (job.mirror && again < score) {
        score = again;
        // One bit a mode: modes 0 and 2 flipped give 1 | 4 = 5.
        flipped = static_cast<std::uint8_t>(flipped | 1u << m);
      }
      if (score < lowest) lowest = score;
    }
    job.lowest[j] = lowest;
    job.mirrored[j] = flipped;
  }
}
