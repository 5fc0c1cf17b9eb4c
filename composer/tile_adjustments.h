// Recolouring a candidate towards a cell: fade to black, fade to white, multiplicative
// tinting and hue shifting, each limited by its "Max. Change" percentage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/vector_path.h"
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

// What the parameters of a pair draw from one side of it alone, the MiniPic's mean colour or
// the cell's: a pass works out its cells' terms once and each offer its MiniPic's, instead
// of once per pair and mode.
struct ColourTerms {
  float average[3] = {};  // mean red, green, blue
  double brightness = 0;  // red + green + blue, added in double precision in that order
  double whiteness = 0;   // 765 - red - green - blue, likewise
  bool black = false;     // all three 0
  bool grey = false;      // all three equal
  HueInfo hue;            // toHueInfo of the mean; only when not grey and asked for
};
// withHue: also the hue (a division), which only the hue shift needs.
ColourTerms colourTerms(const float average[3], bool withHue);

// What the parameters draw from the settings alone, rounded to float where the settings'
// arithmetic rounds them.
struct AdjustmentLimits {
  float fadeToBlackLowest = 0;  // 1 - fadeToBlackLimit: the smallest fade factor
  float fadeToWhiteLowest = 0;
  float tintHighest = 0;  // 1 + tintLimit: the largest gain
  float tintLowest = 0;
  float hueMost = 0;  // 3 x hueShiftLimit: the largest turn either way
  float hueLeast = 0;
};
AdjustmentLimits adjustmentLimits(const CompositionSettings& settings);

// prepareAdjustment from the two sides' terms (tile.hue and cell.hue are needed for the hue
// shift); the same parameters and answer.
bool pairAdjustment(AdjustmentMode mode, const ColourTerms& tile, const ColourTerms& cell,
                    const AdjustmentLimits& limits, AdjustmentParams* params);

// A fade's factor, the ratio of the cell's to the MiniPic's terms, as a multiplier from 0
// to 256, the factor raised to lowest first.
int fadeMultiplier(double ratio, float lowest);

// Changes the red, green and blue of count consecutive 4-byte pixels in place, on the vector
// path where the processor has one (the same bytes).
void applyAdjustment(AdjustmentMode mode, const AdjustmentParams& params, std::uint8_t* pixels, std::size_t count);
// The plain loops, which define the result.
void applyAdjustmentScalar(AdjustmentMode mode, const AdjustmentParams& params, std::uint8_t* pixels,
                           std::size_t count);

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
void shiftKnownPixelHues(std::uint8_t* pixels, const HueInfo* own, std::size_t count, const HueInfo& cellInfo, float d);
void shiftKnownPixelHuesScalar(std::uint8_t* pixels, const HueInfo* own, std::size_t count, const HueInfo& cellInfo,
                               float d);

// toHueInfo of each of count pixels, a HueInfo of 0 for grey ones: what the hue shift of
// those pixels needs of them, worked out once for every cell they are shifted towards.
void pixelHueInfos(const std::uint8_t* pixels, std::size_t count, HueInfo* own);
void pixelHueInfosScalar(const std::uint8_t* pixels, std::size_t count, HueInfo* own);

// The vector forms of applyAdjustment, shiftKnownPixelHues and pixelHueInfos.
struct AdjustmentKernels {
  void (*apply)(AdjustmentMode mode, const AdjustmentParams& params, std::uint8_t* pixels, std::size_t count);
  void (*shiftKnownHues)(std::uint8_t* pixels, const HueInfo* own, std::size_t count, const HueInfo& cellInfo, float d);
  void (*hues)(const std::uint8_t* pixels, std::size_t count, HueInfo* own);
};
// The AVX2 kernels, or null when the processor does not have AVX2.
const AdjustmentKernels* vectorAdjustmentKernels();
// The AVX-512 kernels, or null when the processor does not have AVX-512.
const AdjustmentKernels* avx512AdjustmentKernels();
// The kernels of a vector path; a path the processor lacks gives the widest it has.
const AdjustmentKernels& adjustmentKernelsFor(VectorPath path);
// The kernels the adjustments use: those of vectorPath() (common/vector_path.h), chosen
// once; the scalar switch QUILTORA_SCALAR=1 chooses the plain loops.
const AdjustmentKernels& adjustmentKernels();
