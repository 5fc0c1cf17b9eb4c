// The four adjustment modes. Ratios and gains are worked out in double precision; the
// bounds derived from the percentages are rounded to float where they are formed, because
// the mosaic's bytes depend on that rounding. Multipliers are 8.8 fixed point.
#include "composer/tile_adjustments.h"

// A slightly negative percentage (the panel passes -0.5) would give a factor above 1.0,
// which the byte arithmetic of the fades does not allow for: the multiplier stays at most 256.
int fadeMultiplier(double ratio, float lowest) {
  double f = ratio;
  // The floor caps how far a fade may go: with lowest 0.6, a ratio of 0.25 is raised to 0.6 and
  // gives 153 (153.6 cut off).
  if (f < lowest) f = lowest;
  const double scaled = f * 256;
  // Written as a negated test so that a NaN ratio also ends here and never reaches the cast to
  // int.
  if (!(scaled > 0)) return 0;
  if (scaled >= 256) return 256;
  return static_cast<int>(scaled);
}

// Gathers what pairAdjustment reads of one colour, so that a colour met in many pairs needs it
// worked out once. average is in red, green, blue order.
ColourTerms colourTerms(const float average[3], bool withHue) {
  ColourTerms terms;
  for (int i = 0; i < 3; ++i) terms.average[i] = average[i];
  const float r = average[0], g = average[1], b = average[2];
  terms.brightness = static_cast<double>(r) + g + b;
  terms.whiteness = 765.0 - r - g - b;
  terms.black = r == 0 && g == 0 && b == 0;
  terms.grey = r == g && g == b;
  // A grey has no hue and toHueInfo would divide zero by zero, so hue keeps its default;
  // pairAdjustment turns greys away before reading it.
  if (withHue && !terms.grey) terms.hue = toHueInfo(r, g, b);
  return terms;
}

AdjustmentLimits adjustmentLimits(const CompositionSettings& settings) {
  AdjustmentLimits limits;
  limits.fadeToBlackLowest = static_cast<float>(1.0 - settings.fadeToBlackLimit);
  limits.fadeToWhiteLowest = static_cast<float>(1.0 - settings.fadeToWhiteLimit);
  limits.tintHighest = static_cast<float>(1.0 + settings.tintLimit);
  limits.tintLowest = static_cast<float>(1.0 - settings.tintLimit);
  // Hues run round a circle of 6, so 3 is the half turn, the farthest any two lie apart; a limit
  // of 0.5 allows 1.5 either way.
  limits.hueMost = static_cast<float>(3.0 * settings.hueShiftLimit);
  limits.hueLeast = static_cast<float>(-3.0 * settings.hueShiftLimit);
  return limits;
}

// Returns false, with params untouched, when the pair cannot be adjusted. Otherwise it fills only
// the fields its mode uses, so params must be applied with the same mode.
bool pairAdjustment(AdjustmentMode mode, const ColourTerms& tile, const ColourTerms& cell,
                    const AdjustmentLimits& limits, AdjustmentParams* params) {
  switch (mode) {
    case AdjustmentMode::FadeToBlack: {
      // A black MiniPic would divide by zero; 2.0 stands for any ratio above 1 and gets it
      // refused, even for a black cell. Sums of 600 for the tile and 300 for the cell give 0.5, so
      // 128 if the limit allows.
      const double ratio = tile.brightness == 0 ? 2.0 : cell.brightness / tile.brightness;
      if (ratio > 1) return false;  // the cell is brighter than the MiniPic
      params->multiplier[0] = fadeMultiplier(ratio, limits.fadeToBlackLowest);
      return true;
    }
    case AdjustmentMode::FadeToWhite: {
      const double ratio = tile.whiteness == 0 ? 2.0 : cell.whiteness / tile.whiteness;
      if (ratio > 1) return false;  // the cell is darker than the MiniPic
      params->multiplier[0] = fadeMultiplier(ratio, limits.fadeToWhiteLowest);
      return true;
    }
    case AdjustmentMode::MultiplicativeTint:
      if (tile.black) return false;  // a black MiniPic cannot be tinted
      for (int i = 0; i < 3; ++i) {
        // A channel averaging 0 has no ratio to take; gain 1.0 becomes 256, which leaves bytes as
        // they are.
        double gain = 1.0;
        if (tile.average[i] != 0) {
          gain = static_cast<double>(cell.average[i]) / tile.average[i];
          if (gain > limits.tintHighest) gain = limits.tintHighest;
          else if (gain < limits.tintLowest) gain = limits.tintLowest;
        }
        // Averages are at most a little above 255 and at least 1/192 when not 0, so the
        // gain is finite and at most about 49000 whatever the limit.
        params->multiplier[i] = static_cast<int>(gain * 256);
      }
      return true;
    case AdjustmentMode::HueShift: {
      if (tile.grey || cell.grey) return false;  // no hue to turn, or none to turn to
      float d = static_cast<float>(static_cast<double>(cell.hue.hue) - tile.hue.hue);
      // Takes the shorter way round the circle: from hue 0.5 to 5.5 the difference 5 becomes -1.
      // This must come before the limits, or a limit of 1.5 would turn the pixels 1.5 the wrong
      // way.
      if (d > 3) d = static_cast<float>(d - 6.0);
      else if (d < -3) d = static_cast<float>(d + 6.0);
      if (d < limits.hueLeast) d = limits.hueLeast;
      else if (d > limits.hueMost) d = limits.hueMost;
      params->cellInfo = cell.hue;
      params->hueChange = d;
      return true;
    }
  }
  return false;
}

// The form for a single pair: terms and limits are worked out anew on each call, and hues only for
// the mode that reads them.
bool prepareAdjustment(AdjustmentMode mode, const float tileAverage[3], const float cellAverage[3],
                       const CompositionSettings& settings, AdjustmentParams* params) {
  const bool hue = mode == AdjustmentMode::HueShift;
  return pairAdjustment(mode, colourTerms(tileAverage, hue), colourTerms(cellAverage, hue), adjustmentLimits(settings),
                        params);
}

// count is in pixels of four bytes, changed in place; the fourth byte is never written.
void applyAdjustmentScalar(AdjustmentMode mode, const AdjustmentParams& params, std::uint8_t* pixels,
                           std::size_t count) {
  std::uint8_t* p = pixels;
  std::uint8_t* const end = pixels + count * 4;
  switch (mode) {
    case AdjustmentMode::FadeToBlack: {
      const unsigned m = static_cast<unsigned>(params.multiplier[0]);
      for (; p != end; p += 4)
        for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>((m * p[i]) >> 8);
      break;
    }
    case AdjustmentMode::FadeToWhite: {
      const unsigned m = static_cast<unsigned>(params.multiplier[0]);
      // Scales the distance from white: with m 128, a byte of 55 lies 200 away, keeps 100 of that
      // and becomes 155.
      for (; p != end; p += 4)
        for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(255 - (((255u - p[i]) * m) >> 8));
      break;
    }
    case AdjustmentMode::MultiplicativeTint: {
      // Pixels are blue, green, red; the multipliers red, green, blue.
      const unsigned m[3] = {static_cast<unsigned>(params.multiplier[2]), static_cast<unsigned>(params.multiplier[1]),
                             static_cast<unsigned>(params.multiplier[0])};
      for (; p != end; p += 4)
        for (int i = 0; i < 3; ++i) {
          // Gains above 1 can overshoot, hence the cap: 384 * 200 >> 8 is 300, stored as 255. The
          // largest product, about 49000 * 256 * 255, fits 32 bits unsigned but not signed.
          const unsigned v = (m[i] * p[i]) >> 8;
          p[i] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
        }
      break;
    }
    case AdjustmentMode::HueShift:
      for (; p != end; p += 4) shiftPixelHue(p, params.cellInfo, params.hueChange);
      break;
  }
}

// Hue is 0 at red, 2 at green and 4 at blue, moved up to 1 either way by (middle - min) / (max -
// min): 200, 100, 50 gives 50 / 150, about 0.33. The three channels must not all be equal, or the
// divisor is 0.
HueInfo toHueInfo(float red, float green, float blue) {
  const double r = red, g = green, b = blue;
  double max, min, hue;
  if (r >= g && r > b) {
    max = r;
    if (g >= b) {
      min = b;
      hue = (g - b) / (r - b);
    } else {
      min = g;
      hue = 6 - (b - g) / (r - g);
    }
  } else if (g > r && g > b) {
    max = g;
    if (r > b) {
      min = b;
      hue = 2 - (r - b) / (g - b);
    } else {
      min = r;
      hue = 2 + (b - r) / (g - r);
    }
  } else if (r > g) {
    // Blue is the largest from here on, perhaps tied: red equal to blue gives 5, green equal to
    // blue gives 3.
    max = b;
    min = g;
    hue = 4 + (r - g) / (b - g);
  } else {
    max = b;
    min = r;
    hue = 4 - (g - r) / (b - r);
  }
  HueInfo info;
  info.hue = static_cast<float>(hue);
  info.min = static_cast<std::uint8_t>(static_cast<int>(min));
  info.max = static_cast<std::uint8_t>(static_cast<int>(max));
  return info;
}

void shiftPixelHue(std::uint8_t* pixel, const HueInfo& cellInfo, float d) {
  const int blue = pixel[0], green = pixel[1], red = pixel[2];
  if (red == green && green == blue) return;
  shiftKnownPixelHue(pixel, toHueInfo(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue)),
                     cellInfo, d);
}

// info must describe the pixel as it stands now, before any shift. d is expected within -3 to 3,
// as pairAdjustment leaves it, so one step of 6 brings the hue back into range.
void shiftKnownPixelHue(std::uint8_t* pixel, const HueInfo& info, const HueInfo& cellInfo, float d) {
  if (pixel[2] == pixel[1] && pixel[1] == pixel[0]) return;
  double h = static_cast<double>(info.hue) + d;
  if (h >= 6) h -= 6;
  else if (h < 0) h += 6;
  // The pixel's range is averaged with the cell's, so colours move towards the cell even when d is
  // 0: 50 to 200 with 100 to 220 gives 75 to 210.
  const int newMin = (cellInfo.min + info.min) >> 1;
  const int newMax = (cellInfo.max + info.max) >> 1;
  int s = static_cast<int>(h);
  // h + 6 can round up to 6 itself when h is a tiny negative number: that is hue 0.
  if (s > 5) {
    s = 0;
    h = 0;
  }
  // s is the sixth of the circle and f the way through it in 256ths. Hue 1.5 over 75 to 210 gives
  // s 1, f 128, v 67, and so red 143, green 210, blue 75.
  const int f = static_cast<int>((h - s) * 256);
  const int v = ((newMax - newMin) * f) >> 8;
  int r, g, b;
  // In each sixth one channel holds newMax, one newMin, and the third climbs by v in even sixths
  // or falls by v in odd ones. This undoes toHueInfo; the default is sixth 5.
  switch (s) {
    case 0:
      r = newMax;
      g = newMin + v;
      b = newMin;
      break;
    case 1:
      r = newMax - v;
      g = newMax;
      b = newMin;
      break;
    case 2:
      r = newMin;
      g = newMax;
      b = newMin + v;
      break;
    case 3:
      r = newMin;
      g = newMax - v;
      b = newMax;
      break;
    case 4:
      r = newMin + v;
      g = newMin;
      b = newMax;
      break;
    default:
      r = newMax;
      g = newMin;
      b = newMax - v;
      break;
  }
  pixel[0] = static_cast<std::uint8_t>(b);
  pixel[1] = static_cast<std::uint8_t>(g);
  pixel[2] = static_cast<std::uint8_t>(r);
}

// own[i] belongs to the i-th pixel and is only read, so one set of infos can serve several cells
// if each starts from the unshifted pixels.
void shiftKnownPixelHuesScalar(std::uint8_t* pixels, const HueInfo* own, std::size_t count, const HueInfo& cellInfo,
                               float d) {
  for (std::size_t i = 0; i < count; ++i) shiftKnownPixelHue(pixels + i * 4, own[i], cellInfo, d);
}

void pixelHueInfosScalar(const std::uint8_t* pixels, std::size_t count, HueInfo* own) {
  for (std::size_t i = 0; i < count; ++i, pixels += 4) {
    // Grey pixels keep this default, so every entry is defined; shiftKnownPixelHue leaves such
    // pixels alone without reading it.
    own[i] = HueInfo{};
    if (pixels[0] != pixels[1] || pixels[1] != pixels[2])
      own[i] = toHueInfo(static_cast<float>(pixels[2]), static_cast<float>(pixels[1]), static_cast<float>(pixels[0]));
  }
}

void pixelHueInfos(const std::uint8_t* pixels, std::size_t count, HueInfo* own) {
  adjustmentKernels().hues(pixels, count, own);
}

const AdjustmentKernels& adjustmentKernelsFor(VectorPath path) {
  // Static, because callers are handed a reference to it that must outlive the call.
  static const AdjustmentKernels scalar{applyAdjustmentScalar, shiftKnownPixelHuesScalar, pixelHueInfosScalar};
  const AdjustmentKernels* kernels = nullptr;
  switch (supportedVectorPath(path)) {
    case VectorPath::Avx512:
      kernels = avx512AdjustmentKernels();
      break;
    case VectorPath::Avx2:
      kernels = vectorAdjustmentKernels();
      break;
    case VectorPath::Plain:
      break;
  }
  // A path whose kernels come back null falls straight to the scalar ones; Avx512 does not try
  // Avx2 first.
  return kernels != nullptr ? *kernels : scalar;
}

const AdjustmentKernels& adjustmentKernels() {
  // Chosen on the first call and kept for the rest of the program, so a later change in what
  // vectorPath returns has no effect here.
  static const AdjustmentKernels& chosen = adjustmentKernelsFor(vectorPath());
  return chosen;
}

void applyAdjustment(AdjustmentMode mode, const AdjustmentParams& params, std::uint8_t* pixels, std::size_t count) {
  adjustmentKernels().apply(mode, params, pixels, count);
}

void shiftKnownPixelHues(std::uint8_t* pixels, const HueInfo* own, std::size_t count, const HueInfo& cellInfo,
                         float d) {
  adjustmentKernels().shiftKnownHues(pixels, own, count, cellInfo, d);
}
