// The panel's conversions as a run reads its fields: percentages, scales and counts parsed
// from their texts exactly as the run reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "composer/composition_settings.h"

namespace {

TEST(PanelConversions, FieldsAreReadAsARunReadsThem) {
  // A percentage is the number times the single-precision 0.01, taken in double and then
  // stored: 30 percent is the float just below 0.3, not 0.3f.
  const struct {
    const char* text;
    float fraction;
  } percents[] = {
      {"30", std::nextafter(0.3f, 0.0f)},
      {"20", std::nextafter(0.2f, 0.0f)},
      {"50", 0.5f},
      {"500", 5.0f},      // typed while a job ran, so never corrected
      {"100.5", 1.005f},  // passes the whole-number check
      {"-0.5", -0.005f},  // likewise
      {"abc", 0.0f},
      {"", 0.0f},
  };
  for (const auto& c : percents) EXPECT_EQ(parsePercent(c.text), c.fraction) << c.text;

  const struct {
    const char* text;
    float scale;
  } scales[] = {{"3.00", 3.0f}, {"250", 250.0f}, {"0.05", 0.05f}, {" 2.5x", 2.5f}, {"", 0.0f}, {"x1", 0.0f}};
  for (const auto& c : scales) EXPECT_EQ(parseScale(c.text), c.scale) << c.text;

  // Whole numbers beyond 32 bits are held at the ends of the range, as the field checks
  // hold them, rather than wrapped round into it.
  const int most = std::numeric_limits<std::int32_t>::max();
  const int least = std::numeric_limits<std::int32_t>::min();
  const struct {
    const char* text;
    int count;
  } counts[] = {
      {"8", 8},
      {"12.9", 12},
      {"  -7x", -7},
      {"abc", 0},
      {"4294967296", most},
      {"4294967304", most},
      {"2147483648", most},
      {"99999999999999999999", most},
      {"-2147483649", least},
      {"-4294967296", least},
  };
  for (const auto& c : counts) EXPECT_EQ(parseCount(c.text), c.count) << c.text;
}

}  // namespace
