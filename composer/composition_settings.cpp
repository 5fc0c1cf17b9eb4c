#include "composer/composition_settings.h"

#include <cstdlib>

float parseScale(const char* text) { return static_cast<float>(std::atof(text)); }

// The product is taken in double with the float constant, then stored: the panel's exact
// rounding, which decides whether for example 30 percent is just above or below 0.3.
float parsePercent(const char* text) { return static_cast<float>(std::atof(text) * 0.01f); }

int parseCount(const char* text) { return std::atoi(text); }

CompositionSettings initialCompositionSettings() {
  CompositionSettings s;
  s.pictureScale = parseScale("3.00");
  s.fadeToBlackLimit = parsePercent("100");
  s.fadeToWhiteLimit = parsePercent("100");
  s.tintLimit = parsePercent("400");
  s.hueShiftLimit = parsePercent("100");
  s.repeatCount = parseCount("8");
  s.repeatFraction = parsePercent("50");
  for (bool& enabled : s.modeEnabled) enabled = true;
  s.mirror = true;
  s.sizeIndex = 0;
  s.orientation = 0;
  s.comparator = compareAccurate;
  return s;
}
