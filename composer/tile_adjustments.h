// Recolouring a candidate towards a cell: fade to black, fade to white, multiplicative
// tinting and hue shifting, each limited by its "Max. Change" percentage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "composer/composition_settings.h"

// The hexcone hue of a colour (0 up to 6: 0 red, 1 yellow, 2 green, 3 cyan, 4 blue,
// 5 magenta) with its smallest and largest channel, each truncated to a byte.
struct HueInfo {
  float hue = 0;
  std::uint8_t min = 0;
  std::uint8_t max = 0;
};

// What a mode derives for one MiniPic and one cell.
struct AdjustmentParams {
  int multiplier[3] = {256, 256, 256};  // 8.8 fixed point; fades use [0], the tint red, green, blue
  HueInfo cellInfo;                     // HueShift: the cell's colour
  float hueChange = 0;                  // HueShift: the turn d, -3 to 3
};

// Works out mode's parameters from the MiniPic's and the cell's mean red, green and blue.
// False when the mode cannot move this MiniPic towards this cell (the step scores it
// NO_SCORE); params is then unspecified.
bool prepareAdjustment(AdjustmentMode mode, const float tileAverage[3], const float cellAverage[3],
                       const CompositionSettings& settings, AdjustmentParams* params);

// Changes the red, green and blue of count consecutive 4-byte pixels in place, on the vector
// path where the processor has one (the same bytes).
void applyAdjustment(AdjustmentMode mode, const AdjustmentParams& params, std::uint8_t* pixels,
                     std::size_t count);
// The plain loops, which define the result.
void applyAdjustmentScalar(AdjustmentMode mode, const AdjustmentParams& params,
                           std::uint8_t* pixels, std::size_t count);

// Never called with a grey colour (all three equal).
HueInfo toHueInfo(float red, float green, float blue);

// Turns one pixel's hue by d and moves its range of channel values halfway to the cell's.
// Grey pixels stay as they are.
void shiftPixelHue(std::uint8_t* pixel, const HueInfo& cellInfo, float d);

// shiftPixelHue for a pixel whose own toHueInfo is already known (own; unused when the pixel
// is grey): a step shifts the same quick-info pixels towards many cells.
void shiftKnownPixelHue(std::uint8_t* pixel, const HueInfo& own, const HueInfo& cellInfo, float d);

// shiftKnownPixelHue of count consecutive pixels, own[i] being pixel i's toHueInfo, on the
// vector path where the processor has one; the scalar loop defines the result.
void shiftKnownPixelHues(std::uint8_t* pixels, const HueInfo* own, std::size_t count,
                         const HueInfo& cellInfo, float d);
void shiftKnownPixelHuesScalar(std::uint8_t* pixels, const HueInfo* own, std::size_t count,
                               const HueInfo& cellInfo, float d);

// The vector forms of applyAdjustment and shiftKnownPixelHues.
struct AdjustmentKernels {
  void (*apply)(AdjustmentMode mode, const AdjustmentParams& params, std::uint8_t* pixels,
                std::size_t count);
  void (*shiftKnownHues)(std::uint8_t* pixels, const HueInfo* own, std::size_t count,
                         const HueInfo& cellInfo, float d);
};
// The AVX2 kernels, or null when the processor does not have AVX2.
const AdjustmentKernels* vectorAdjustmentKernels();
// The kernels the adjustments use: the vector ones where there are some, else the plain
// loops. Chosen once; the scalar switch QUILTORA_SCALAR=1 chooses the plain loops.
const AdjustmentKernels& adjustmentKernels();
