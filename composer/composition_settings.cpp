#include "composer/composition_settings.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

float parseScale(const char* text) { return static_cast<float>(std::atof(text)); }

// The product is taken in double with the float constant, then stored: the panel's exact
// rounding, which decides whether for example 30 percent is just above or below 0.3.
float parsePercent(const char* text) { return static_cast<float>(std::atof(text) * 0.01f); }

// atoi of a number beyond 32 bits is undefined and here wraps round, so that 4294967296
// would read as 0; such a number is held at the end of the range instead.
int parseCount(const char* text) {
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<int>(value);
}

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
