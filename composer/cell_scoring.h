// Scoring many candidates against one cell. A step scores every mode of every MiniPic
// against the same cells, plain and mirrored, so a run lays out its quick target once, cell
// by cell, with every pixel classified and every row also reversed, and each candidate is
// classified once for both of its scores. The scores are those of compareFast and
// compareAccurate on every path; the vector path is chosen once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagefile/pixel_image.h"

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
// of picture, whose cells are w x h pixels, cellsAcross of them in a row. The caller keeps
// those rows inside the picture.
void fillCellTable(const PixelImage* picture, std::int32_t firstRow, std::int32_t rows,
                   std::int32_t cellsAcross, int w, int h, std::uint32_t* table);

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
using CellScorer = void (*)(ComparatorKind kind, const std::uint8_t* candidate,
                            const CellTarget& plain, const CellTarget* mirrored,
                            std::int32_t* plainScore, std::int32_t* mirroredScore);

void scoreCellScalar(ComparatorKind kind, const std::uint8_t* candidate, const CellTarget& plain,
                     const CellTarget* mirrored, std::int32_t* plainScore,
                     std::int32_t* mirroredScore);

// The AVX2 scorer, or null when the processor does not have AVX2.
CellScorer vectorCellScorer();

// The scorer a step uses: the vector one where there is one, else the scalar one. Chosen
// once; the scalar switch QUILTORA_SCALAR=1 chooses the scalar one.
CellScorer cellScorer();
