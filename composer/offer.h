// One offer: a MiniPic's pristine copies, what scoring it against the cells of the current
// pass reads, and the scores it leaves for placing. Shared by the step's pieces: pass
// scoring, cell placing and the threaded placing of a pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "composer/composition_run.h"
#include "composer/tile_adjustments.h"

// The copies of one MiniPic and the scores of one pass, in one aligned block per offer.
// The working quick-info is each scorer's own, on its stack.
struct StepBuffers {
  AlignedArray<std::uint8_t> block;
  std::uint8_t* pristineTile = nullptr;
  std::uint8_t* pristineQuick = nullptr;
  std::uint8_t* workingTile = nullptr;
  std::int32_t* scores = nullptr;    // per cell of the pass, per mode
  std::int32_t* lowest = nullptr;    // per cell of the pass: the lowest of its modes' scores
  std::uint8_t* mirrored = nullptr;  // per cell, bit m: the mirrored candidate of mode m scored lower
  HueInfo* tileHues = nullptr;       // toHueInfo of each pristine tile pixel (pixelHueInfos)
};

// Makes the buffers for tiles of tileBytes, quick-infos of quickBytes and passCells cells;
// false when the sizes overflow or memory runs out.
bool makeStepBuffers(std::size_t tileBytes, std::size_t quickBytes, std::size_t passCells, StepBuffers* buffers);
// The bytes makeStepBuffers takes for those sizes; 0 when they overflow.
std::size_t stepBufferBytes(std::size_t tileBytes, std::size_t quickBytes, std::size_t passCells);

// Adjusts tile, a copy of the buffers' pristine tile, by mode towards a cell, as
// applyAdjustment would; the hue shift from the pristine tile's known hues.
void adjustTile(AdjustmentMode mode, const AdjustmentParams& params, const StepBuffers& buffers, std::uint8_t* tile,
                std::size_t tilePixels);

// What scoring one MiniPic against the cells of a pass reads; nothing here is written.
struct Offer {
  const CompositionRun* run;
  std::int32_t miniPicIndex;  // the MiniPic's place in the database list, from 0
  const std::uint8_t* pristineQuick;
  float tileAverage[3];   // mean red, green, blue of the pristine quick-info
  ColourTerms tileTerms;  // colourTerms of tileAverage, with its hue
  int quickWidth;         // tileWidth / 4
  int quickHeight;
  std::size_t quickPixels;
  std::int32_t firstRow;        // first cell row of the pass
  const HueInfo* quickHueInfo;  // toHueInfo of each pristine quick-info pixel (none for grey)
};

// What the placing of a step painted.
struct PlacedCells {
  std::int64_t placements = 0;
  std::int32_t firstCellRow = -1;  // the cell rows painted; -1 for none
  std::int32_t lastCellRow = -1;
};
