// The options of a generation run, read once from the control panel when a run starts,
// and the conversions both front ends use to turn the panel's texts into them.
#pragma once

#include <cstdint>

#include "composer/tile_comparators.h"
#include "imagefile/picture_encoder.h"

// The four ways a candidate is recoloured towards a cell, in the order they are tried.
enum class AdjustmentMode { FadeToBlack = 0, FadeToWhite = 1, MultiplicativeTint = 2, HueShift = 3 };
constexpr int kAdjustmentModeCount = 4;

// Which modes a run tries, indexed by AdjustmentMode (or its number, 0 to 3).
struct ModeSwitches {
  bool on[kAdjustmentModeCount] = {};
  bool& operator[](AdjustmentMode mode) { return on[static_cast<int>(mode)]; }
  bool operator[](AdjustmentMode mode) const { return on[static_cast<int>(mode)]; }
  bool& operator[](int mode) { return on[mode]; }
  bool operator[](int mode) const { return on[mode]; }
  bool* begin() { return on; }
  bool* end() { return on + kAdjustmentModeCount; }
  const bool* begin() const { return on; }
  const bool* end() const { return on + kAdjustmentModeCount; }
};

struct CompositionSettings {
  float pictureScale = 0;        // factor on the target's size before it is cut into cells
  float fadeToBlackLimit = 0;    // greatest darkening, as a fraction
  float fadeToWhiteLimit = 0;    // greatest lightening, as a fraction
  float tintLimit = 0;           // greatest change of a channel gain, as a fraction
  float hueShiftLimit = 0;       // greatest hue turn, as a fraction of half a turn
  std::int32_t repeatCount = 0;  // how rarely candidates that are not clearly better get in
  float repeatFraction = 0;      // improvement that lets a candidate in outright
  ModeSwitches modeEnabled;      // the modes tried
  bool mirror = false;           // also try each candidate mirrored left to right
  int sizeIndex = 0;             // 0 Small, 1 Normal, 2 Large
  int orientation = 0;           // 1 landscape, 0 portrait
  TileComparator comparator = compareAccurate;
  int resultQuality = kDefaultJpegQuality;  // quality of a JPEG result, 1 to 100
};

// The panel's conversions: a decimal number; a percentage as a fraction (the number times
// the single-precision 0.01); a whole number, held within 32 bits. Text that does not begin
// with a number is 0.
// Callers pass the text as a run reads a field: at most its first 63 characters.
float parseScale(const char* text);
float parsePercent(const char* text);
int parseCount(const char* text);

// The settings the panel's initial field texts and marks give ("3.00", "100", "100", "400",
// "100", "8", "50", every mode and mirroring on, Small, Portrait, Accurate).
CompositionSettings initialCompositionSettings();
