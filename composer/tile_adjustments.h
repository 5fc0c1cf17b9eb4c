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

// Changes the red, green and blue of count consecutive 4-byte pixels in place.
void applyAdjustment(AdjustmentMode mode, const AdjustmentParams& params, std::uint8_t* pixels,
                     std::size_t count);

// Never called with a grey colour (all three equal).
HueInfo toHueInfo(float red, float green, float blue);

// Turns one pixel's hue by d and moves its range of channel values halfway to the cell's.
// Grey pixels stay as they are.
void shiftPixelHue(std::uint8_t* pixel, const HueInfo& cellInfo, float d);

// shiftPixelHue for a pixel whose own toHueInfo is already known (own; unused when the pixel
// is grey): a step shifts the same quick-info pixels towards many cells.
void shiftKnownPixelHue(std::uint8_t* pixel, const HueInfo& own, const HueInfo& cellInfo, float d);
