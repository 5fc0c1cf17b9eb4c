// Scoring many candidates against one cell. A step scores every mode of every MiniPic
// against the same cell, plain and mirrored, so the cell's quick target pixels are gathered
// and classified once and each candidate is classified once for both scores. The scores are
// those of compareFast and compareAccurate, on every path; the vector path is chosen once.
#pragma once

#include <cstdint>

#include "imagefile/pixel_image.h"

// The largest quick-info: 16 x 12 pixels of a Large tile.
constexpr int kMaxQuickPixels = 192;

// A cell's quick target pixels, row-major, one value per pixel in each table. Entries from
// count up to the next multiple of 8 are 0, so vector code may read whole groups of 8.
struct CellPixels {
  int count = 0;
  alignas(32) std::int32_t red[kMaxQuickPixels];
  alignas(32) std::int32_t green[kMaxQuickPixels];
  alignas(32) std::int32_t blue[kMaxQuickPixels];
  alignas(32) std::int32_t max[kMaxQuickPixels];  // classifyPixel's max, min and hue
  alignas(32) std::int32_t min[kMaxQuickPixels];
  alignas(32) std::int32_t hue[kMaxQuickPixels];
};

// classifyPixel of every pixel of picture, row-major, packed as hue + 2 in bits 0 to 7, max
// in bits 8 to 15 and min in bits 16 to 23: a run classifies its quick target once.
// hues holds width x height entries.
void classifyPicture(const PixelImage* picture, std::uint32_t* hues);

// Gathers the w x h rectangle of picture whose top-left pixel is (x, y), which the caller
// keeps inside the picture, with the rectangle's entries of hues (classifyPicture's table);
// mirrored, each row is taken in reverse. False when w x h is not from 1 to kMaxQuickPixels.
bool gatherCellPixels(const PixelImage* picture, const std::uint32_t* hues, int x, int y, int w,
                      int h, bool mirrored, CellPixels* cell);

enum class ComparatorKind { Fast, Accurate };

// Scores the candidate's plain.count pixels against plain into *plainScore and, when
// mirrored is not null, against mirrored (the same cell gathered with its rows reversed,
// which scores as the candidate mirrored would) into *mirroredScore.
using CellScorer = void (*)(ComparatorKind kind, const std::uint8_t* candidate,
                            const CellPixels& plain, const CellPixels* mirrored,
                            std::int32_t* plainScore, std::int32_t* mirroredScore);

void scoreCellScalar(ComparatorKind kind, const std::uint8_t* candidate, const CellPixels& plain,
                     const CellPixels* mirrored, std::int32_t* plainScore,
                     std::int32_t* mirroredScore);

// The AVX2 scorer, or null when the processor does not have AVX2.
CellScorer vectorCellScorer();

// The scorer a step uses: the vector one where there is one, else the scalar one. Chosen
// once; the scalar switch QUILTORA_SCALAR=1 chooses the scalar one.
CellScorer cellScorer();
