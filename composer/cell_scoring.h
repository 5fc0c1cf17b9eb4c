// Scoring many candidates against one cell. A step scores every mode of every MiniPic
// against the same cells, plain and mirrored, so a run lays out its quick target once, cell
// by cell, with every pixel classified and every row also reversed, and each candidate is
// classified once for both of its scores. The scores are those of compareFast and
// compareAccurate on every path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/aligned_buffer.h"
#include "common/vector_path.h"
#include "composer/tile_adjustments.h"
#include "imagefile/pixel_image.h"

class WorkerPool;

// The largest quick-info: 16 x 12 pixels of a Large tile.
constexpr int kMaxQuickPixels = 192;

// The cell table of one pass: for each of its cells, row-major from the pass's first
// cell, four blocks of w x h words: the cell's quick target pixels (as in a PixelImage),
// their classifyPixel results packed as hue + 2 in bits 0 to 7, max in bits 8 to 15 and
// min in bits 16 to 23, then both again with every row reversed. Eight words of 0 follow
// the last cell, so vector code may read whole groups of 8. A pass covers at most about
// 32768 Small, 8192 Normal or 2048 Large cells (a wider single row at most 21845, 8192 or
// 4096), so the table stays under 13 MiB whatever the mosaic's size.
//
// The words a table needs for that many cells of w x h pixels; false when w x h is not
// from 1 to kMaxQuickPixels or the size overflows.
bool cellTableWords(std::size_t cells, int w, int h, std::size_t* words);
// Fills table (cellTableWords long) with the rows of cells firstRow to firstRow + rows - 1
// of picture, whose cells are w x h pixels, cellsAcross of them in a row, on the pool's
// threads when there is one. The caller keeps those rows inside the picture.
void fillCellTable(const PixelImage* picture, std::int32_t firstRow, std::int32_t rows, std::int32_t cellsAcross, int w,
                   int h, std::uint32_t* table, WorkerPool* pool = nullptr);

// The AVX-512 path's table of one pass, the same words laid out for sixteen cells in the
// sixteen lanes of a vector: for each group of 16 cells (the last one filled up with cells
// of 0), for each pixel p of a cell, 64 words: pixel p of each of the 16 cells, their
// classifyPixel results (packed as above), then both again for the cells with every row
// reversed. laneTableWords and fillLaneTable are as cellTableWords and fillCellTable.
bool laneTableWords(std::size_t cells, int w, int h, std::size_t* words);
void fillLaneTable(const PixelImage* picture, std::int32_t firstRow, std::int32_t rows, std::int32_t cellsAcross, int w,
                   int h, std::uint32_t* table, WorkerPool* pool = nullptr);
// The same for `count` chosen cells of the rows from firstRow on: entry k of the table (lane
// k % 16 of group k / 16) is cell cells[k], counted row-major from firstRow's first cell.
void fillLaneTableOfCells(const PixelImage* picture, std::int32_t firstRow, std::int32_t cellsAcross,
                          const std::int32_t* cells, std::size_t count, int w, int h, std::uint32_t* table,
                          WorkerPool* pool = nullptr);

// One cell of the table, plain or mirrored.
struct CellTarget {
  const std::uint32_t* pixels;
  const std::uint32_t* hues;
  int count;  // w x h, from 1 to kMaxQuickPixels
};
// Cell index of the table (counted from its first cell), plain or with its rows reversed.
CellTarget cellTarget(const std::uint32_t* table, std::size_t index, int w, int h, bool mirrored);

enum class ComparatorKind { Fast, Accurate };

// Scores the candidate's plain.count pixels against plain into *plainScore and, when
// mirrored is not null, against mirrored (which scores as the candidate mirrored would
// against plain) into *mirroredScore.
using CellScorer = void (*)(ComparatorKind kind, const std::uint8_t* candidate, const CellTarget& plain,
                            const CellTarget* mirrored, std::int32_t* plainScore, std::int32_t* mirroredScore);

void scoreCellScalar(ComparatorKind kind, const std::uint8_t* candidate, const CellTarget& plain,
                     const CellTarget* mirrored, std::int32_t* plainScore, std::int32_t* mirroredScore);

// The AVX2 scorer, or null when the processor does not have AVX2.
CellScorer vectorCellScorer();

// The scorer of a vector path: AVX2's for AVX2 and AVX-512 (which scores whole offers,
// below, and one cell with AVX2's), the scalar one for the plain path or a processor
// without AVX2.
CellScorer cellScorerFor(VectorPath path);

// The cell terms of a pass, one entry per cell of the pass (counted from its first cell),
// each array as colourTerms gives it for the cell's averages: what the adjustments of every
// offer of the pass draw from the cell alone.
struct PassCellTerms {
  const float* averages;  // red, green, blue per cell (3 floats a cell)
  const double* brightness;
  const double* whiteness;
  const float* hue;  // the cell's toHueInfo where it is not grey
  const std::int32_t* hueMin;
  const std::int32_t* hueMax;
  const std::uint8_t* grey;  // 1 for a grey cell
};
// The cell terms of passCells cells from their averages, in one aligned block (worked out on
// the pool's threads when there is one); false when memory runs out.
struct PassCellTermsBlock {
  AlignedArray<std::uint8_t> block;
  PassCellTerms terms{};
};
bool makePassCellTerms(const float* averages, std::size_t passCells, PassCellTermsBlock* out,
                       WorkerPool* pool = nullptr);
// The bytes makePassCellTerms takes for passCells cells; 0 when they overflow.
std::size_t passCellTermsBytes(std::size_t passCells);
// Cell j's terms as colourTerms would give them.
ColourTerms cellColourTerms(const PassCellTerms& terms, std::size_t j);

// Everything scoring one MiniPic against the cells [first, end) of a pass reads, and where
// it writes: for cell j, scores[4 j + m] is mode m's score (NO_SCORE when the mode is off
// or does not apply), lowest[j] the lowest of the four, and bit m of mirrored[j] is set when
// mode m's mirrored candidate scored lower than the plain one (and mirroring is on).
struct OfferJob {
  ComparatorKind kind;
  bool mirror;
  bool modeEnabled[4];
  const std::uint32_t* table;  // the pass's cell table (fillCellTable; fillLaneTable for AVX-512)
  int quickWidth, quickHeight;
  PassCellTerms cells;
  AdjustmentLimits limits;
  ColourTerms tile;  // the MiniPic's terms, with its hue
  const std::uint8_t* pristineQuick;
  const HueInfo* quickHues;  // toHueInfo of each pristine quick-info pixel (any for grey)
  std::size_t first, end;
  std::int32_t* scores;
  std::int32_t* lowest;
  std::uint8_t* mirrored;
};

// Scores the job one cell and mode at a time: the parameters from the terms, the
// adjustments of kernels, the cell scorer given. The AVX2 and plain table paths.
void scoreOfferByCell(const OfferJob& job, CellScorer scorer, const AdjustmentKernels& kernels);

// Scores the job sixteen cells at a time, one in each lane, with every mode's parameters
// worked out in the lanes and its adjustment worked into the scoring: the AVX-512 path,
// reading the lane table. Null when the processor lacks AVX-512.
using OfferScorer = void (*)(const OfferJob& job);
OfferScorer avx512OfferScorer();
