// The adjustment modes on hand-made averages and pixels, against values worked out from
// their formulas with the panel's own percentage conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "composer/tile_adjustments.h"

namespace {

// Limits go in as percentage text through parsePercent, so the expected multipliers below include
// any rounding of that conversion. The remaining settings keep their initial values.
CompositionSettings withLimits(const char* black, const char* white, const char* tint, const char* hue) {
  CompositionSettings s = initialCompositionSettings();
  s.fadeToBlackLimit = parsePercent(black);
  s.fadeToWhiteLimit = parsePercent(white);
  s.tintLimit = parsePercent(tint);
  s.hueShiftLimit = parsePercent(hue);
  return s;
}

// One pixel (red, green, blue) through a mode; returns red, green, blue and the fourth byte.
std::vector<int> applyToPixel(AdjustmentMode mode, const AdjustmentParams& params, int r, int g, int b) {
  // Pixels lie in memory as blue, green, red, fourth byte, so the arguments go in reversed and
  // come out reversed again. The 77 is a marker: finding it in the result shows that the mode left
  // the fourth byte alone.
  std::uint8_t p[4] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r), 77};
  applyAdjustment(mode, params, p, 1);
  return {p[2], p[1], p[0], p[3]};
}

// Multipliers are in 256ths and fractions are dropped. A cell at 50 over a tile at 100 gives 0.5,
// so 128, and a channel of 100 becomes 100 x 128 >> 8 = 50. The 100 percent limit leaves that
// ratio uncut.
TEST(FadeToBlack, MultiplierFollowsTheRatioAndTheLimit) {
  const float tile[3] = {100, 100, 100}, cell[3] = {50, 50, 50};
  AdjustmentParams params;
  ASSERT_TRUE(
      prepareAdjustment(AdjustmentMode::FadeToBlack, tile, cell, withLimits("100", "100", "400", "100"), &params));
  EXPECT_EQ(params.multiplier[0], 128);
  EXPECT_EQ(applyToPixel(AdjustmentMode::FadeToBlack, params, 100, 100, 100), (std::vector<int>{50, 50, 50, 77}));
  // At 30 percent the factor is raised to the float just above 0.7: m = 179.
  ASSERT_TRUE(
      prepareAdjustment(AdjustmentMode::FadeToBlack, tile, cell, withLimits("30", "100", "400", "100"), &params));
  EXPECT_EQ(params.multiplier[0], 179);
  // 100 x 179 >> 8 is 69.9 cut to 69, so rounding to nearest would fail here.
  EXPECT_EQ(applyToPixel(AdjustmentMode::FadeToBlack, params, 100, 0, 255)[0], 69);
}

TEST(FadeToBlack, DoesNotApplyToABrighterCellOrABlackMiniPic) {
  const CompositionSettings s = initialCompositionSettings();
  AdjustmentParams params;
  const float grey[3] = {100, 100, 100}, brighter[3] = {100, 100, 101}, black[3] = {0, 0, 0};
  // One channel higher by a single unit is enough to refuse the fade, since darkening cannot reach
  // a brighter cell.
  EXPECT_FALSE(prepareAdjustment(AdjustmentMode::FadeToBlack, grey, brighter, s, &params));
  // A black tile average leaves nothing to divide by, so even an equally black cell is refused.
  EXPECT_FALSE(prepareAdjustment(AdjustmentMode::FadeToBlack, black, black, s, &params));
  EXPECT_TRUE(prepareAdjustment(AdjustmentMode::FadeToBlack, grey, grey, s, &params));  // ratio exactly 1
  EXPECT_EQ(params.multiplier[0], 256);
}

TEST(FadeToWhite, MultiplierFollowsTheDistanceFromWhite) {
  const float tile[3] = {200, 200, 200}, cell[3] = {230, 230, 230};
  AdjustmentParams params;
  ASSERT_TRUE(prepareAdjustment(AdjustmentMode::FadeToWhite, tile, cell, initialCompositionSettings(), &params));
  EXPECT_EQ(params.multiplier[0], 116);  // 75 / 165 x 256
  // The distance from 255 is what gets scaled: 200 is 55 away, 55 x 116 >> 8 = 24, giving 231; 0
  // gives 255 - 115 = 140; 255 has no distance and stays.
  EXPECT_EQ(applyToPixel(AdjustmentMode::FadeToWhite, params, 200, 0, 255), (std::vector<int>{231, 140, 255, 77}));
  const float white[3] = {255, 255, 255};
  // A white tile has distance 0 from white, which would be the divisor.
  EXPECT_FALSE(prepareAdjustment(AdjustmentMode::FadeToWhite, white, cell, initialCompositionSettings(), &params));
  // With the arguments swapped the cell is darker than the tile, which this fade cannot reach.
  EXPECT_FALSE(prepareAdjustment(AdjustmentMode::FadeToWhite, cell, tile, initialCompositionSettings(), &params));
}

// Tries each colour as tile against each as cell, equal pairs included. Black on black is refused
// by the black fade and white on white by the white fade, so in those pairs the other one has to
// apply. A zero limit holds the factor at 1, which is 256.
TEST(Fades, OneOfThemAlwaysAppliesAndAtZeroPercentChangesNothing) {
  const CompositionSettings s = withLimits("0", "0", "0", "0");
  const float colours[][3] = {{0, 0, 0},       {255, 255, 255},    {10, 200, 30},
                              {128, 128, 128}, {254.5f, 3.25f, 0}, {0.0833f, 0, 0}};
  for (const auto& tile : colours)
    for (const auto& cell : colours) {
      AdjustmentParams black, white;
      const bool b = prepareAdjustment(AdjustmentMode::FadeToBlack, tile, cell, s, &black);
      const bool w = prepareAdjustment(AdjustmentMode::FadeToWhite, tile, cell, s, &white);
      EXPECT_TRUE(b || w) << tile[0] << " " << cell[0];
      if (b) {
        EXPECT_EQ(black.multiplier[0], 256);
      }
      if (w) {
        EXPECT_EQ(white.multiplier[0], 256);
      }
    }
}

// A percentage between -1 and 0 passes the panel's whole-number check; the fade must still
// not brighten (black) or darken (white) beyond the unchanged pixel.
TEST(Fades, SlightlyNegativeLimitKeepsTheMultiplierAtMost256) {
  // Uncapped, -0.9 percent would put the lowest factor near 1.009, a multiplier of 258. Then 255 x
  // 258 >> 8 = 256, one more than a byte holds.
  const CompositionSettings s = withLimits("-0.9", "-0.9", "0", "0");
  const float tile[3] = {100, 100, 100}, cell[3] = {90, 90, 90};
  AdjustmentParams params;
  ASSERT_TRUE(prepareAdjustment(AdjustmentMode::FadeToBlack, tile, cell, s, &params));
  EXPECT_EQ(params.multiplier[0], 256);
  EXPECT_EQ(applyToPixel(AdjustmentMode::FadeToBlack, params, 255, 255, 255), (std::vector<int>{255, 255, 255, 77}));
  // Tile and cell change places because the white fade needs the brighter cell. Pixel 0 is the
  // extreme case here, as its distance from white is the largest.
  ASSERT_TRUE(prepareAdjustment(AdjustmentMode::FadeToWhite, cell, tile, s, &params));
  EXPECT_EQ(params.multiplier[0], 256);
  EXPECT_EQ(applyToPixel(AdjustmentMode::FadeToWhite, params, 0, 0, 0), (std::vector<int>{0, 0, 0, 77}));
}

// Each channel has its own gain, cell over tile: 150 / 100 = 1.5 gives 384 and 50 / 50 gives 256.
// A 20 percent limit keeps gains between 0.8 and 1.2.
TEST(MultiplicativeTint, GainsPerChannelWithinTheLimit) {
  const float tile[3] = {100, 50, 0}, cell[3] = {150, 50, 20};
  AdjustmentParams params;
  ASSERT_TRUE(prepareAdjustment(AdjustmentMode::MultiplicativeTint, tile, cell, initialCompositionSettings(), &params));
  EXPECT_EQ(params.multiplier[0], 384);
  EXPECT_EQ(params.multiplier[1], 256);
  EXPECT_EQ(params.multiplier[2], 256);  // the MiniPic has no blue: gain 1.0
  EXPECT_EQ(applyToPixel(AdjustmentMode::MultiplicativeTint, params, 100, 7, 9), (std::vector<int>{150, 7, 9, 77}));
  EXPECT_EQ(applyToPixel(AdjustmentMode::MultiplicativeTint, params, 200, 0, 0)[0], 255);  // 300 is cut to 255
  ASSERT_TRUE(
      prepareAdjustment(AdjustmentMode::MultiplicativeTint, tile, cell, withLimits("0", "0", "20", "0"), &params));
  EXPECT_EQ(params.multiplier[0], 307);  // lowered to 1.2
  const float darker[3] = {10, 50, 0};
  ASSERT_TRUE(
      prepareAdjustment(AdjustmentMode::MultiplicativeTint, tile, darker, withLimits("0", "0", "20", "0"), &params));
  // The wanted gain is 10 / 100 = 0.1, so the lower bound decides: 0.8 x 256 = 204.8, cut to 204.
  EXPECT_EQ(params.multiplier[0], 204);  // raised to 0.8 (as a float just above it)
  const float black[3] = {0, 0, 0};
  // One empty channel only falls back to gain 1.0, but a tile with all three at zero is refused.
  EXPECT_FALSE(
      prepareAdjustment(AdjustmentMode::MultiplicativeTint, black, cell, initialCompositionSettings(), &params));
}

TEST(HueInfo, PrimaryAndSecondaryColours) {
  struct Case {
    float r, g, b, hue;
    // The range ends are whole numbers with the fraction dropped, while the hue is worked out from
    // the uncut channels, as the 200.9 and 50.7 row shows.
    int min, max;
  } cases[] = {
      {255, 0, 0, 0, 0, 255},
      {255, 255, 0, 1, 0, 255},
      {0, 255, 0, 2, 0, 255},
      {0, 255, 255, 3, 0, 255},
      {0, 0, 255, 4, 0, 255},
      {255, 0, 255, 5, 0, 255},
      {200.9f, 100, 50.7f, static_cast<float>((100.0 - 50.7f) / (static_cast<double>(200.9f) - 50.7f)), 50, 200},
      {200, 0, 100, 5.5f, 0, 200},
      {0, 9, 25, 3.64f, 0, 25},  // 4 - 0.36 in double; in single precision 3.6399999
  };
  // Hue runs round a circle of six sectors, with red at 0, green at 2 and blue at 4. The hues are
  // compared exactly, so a change of precision in the formula shows up.
  for (const Case& c : cases) {
    const HueInfo info = toHueInfo(c.r, c.g, c.b);
    EXPECT_EQ(info.hue, c.hue) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(info.min, c.min);
    EXPECT_EQ(info.max, c.max);
  }
}

TEST(HueShift, TurnIsTheShorterWayAndLimited) {
  const float tile[3] = {200, 100, 0};  // hue 0.5
  const float cell[3] = {200, 0, 100};  // hue 5.5
  AdjustmentParams params;
  ASSERT_TRUE(prepareAdjustment(AdjustmentMode::HueShift, tile, cell, initialCompositionSettings(), &params));
  // Going from 0.5 up to 5.5 would be 5 sectors; going down through 0 is 1, hence the minus sign.
  EXPECT_EQ(params.hueChange, -1.0f);
  EXPECT_EQ(params.cellInfo.hue, 5.5f);
  ASSERT_TRUE(prepareAdjustment(AdjustmentMode::HueShift, tile, cell, withLimits("0", "0", "0", "25"), &params));
  // The limit is a share of the half circle, 3 sectors: 25 percent allows 0.75, and the sign of
  // the turn is kept.
  EXPECT_EQ(params.hueChange, -0.75f);
  ASSERT_TRUE(prepareAdjustment(AdjustmentMode::HueShift, cell, tile, withLimits("0", "0", "0", "25"), &params));
  EXPECT_EQ(params.hueChange, 0.75f);
  const float grey[3] = {7, 7, 7};
  // Grey has no hue, so the mode is refused whether the tile or the cell is grey.
  EXPECT_FALSE(prepareAdjustment(AdjustmentMode::HueShift, grey, cell, initialCompositionSettings(), &params));
  EXPECT_FALSE(prepareAdjustment(AdjustmentMode::HueShift, tile, grey, initialCompositionSettings(), &params));
}

TEST(HueShift, PixelsAreRebuiltFromTheTurnedHue) {
  HueInfo cell;
  cell.min = 20;
  cell.max = 220;
  std::uint8_t p[4] = {50, 100, 200, 9};
  shiftPixelHue(p, cell, 0.5f);
  // The new range is halfway between pixel and cell: (50 + 20) / 2 = 35 and (200 + 220) / 2 = 210.
  // Hue 1/3 + 0.5 is sector 0 with fraction 213, so green is 35 + (175 x 213 >> 8) = 180.
  EXPECT_EQ((std::vector<int>{p[2], p[1], p[0], p[3]}), (std::vector<int>{210, 180, 35, 9}));

  HueInfo full;
  full.min = 0;
  full.max = 255;
  std::uint8_t red[4] = {0, 0, 255, 0};
  shiftPixelHue(red, full, 2.0f);
  EXPECT_EQ((std::vector<int>{red[2], red[1], red[0]}), (std::vector<int>{0, 255, 0}));

  // Turning back past 0 wraps to the top of the circle: red by -0.5 is magenta-red (s 5).
  std::uint8_t back[4] = {0, 0, 255, 0};
  shiftPixelHue(back, full, -0.5f);
  EXPECT_EQ((std::vector<int>{back[2], back[1], back[0]}), (std::vector<int>{255, 0, 128}));

  // A grey pixel must come through unchanged for any turn. Moving its range towards the cell would
  // give 55 to 155 and colour it.
  for (float d : {-3.0f, -0.25f, 0.0f, 1.5f, 3.0f}) {
    std::uint8_t grey[4] = {90, 90, 90, 1};
    shiftPixelHue(grey, cell, d);
    EXPECT_EQ((std::vector<int>{grey[0], grey[1], grey[2], grey[3]}), (std::vector<int>{90, 90, 90, 1}));
  }
}

// h = hue + d is taken in double precision: in single precision these would round up to
// the next sector or fraction (2.5 instead of 2.49999994, 2.0 instead of 1.99999998).
TEST(HueShift, TurnedHueIsKeptInDoublePrecision) {
  HueInfo cell;
  cell.min = 0;
  cell.max = 255;
  struct Case {
    int r, g, b;
    float d;
    std::vector<int> expected;
  } cases[] = {
      {7, 35, 0, 0.7f, {0, 145, 71}},  // s 2, f 127 (not 128)
      {7, 70, 0, 0.1f, {1, 162, 0}},   // s 1, f 255 (not s 2, f 0)
  };
  // In the first row the hue is 2 - 7 / 35 = 1.8 and the top of the range (35 + 255) / 2 = 145.
  // Fraction 127 gives blue 145 x 127 >> 8 = 71, where 128 would give 72.
  for (const Case& c : cases) {
    std::uint8_t p[4] = {static_cast<std::uint8_t>(c.b), static_cast<std::uint8_t>(c.g), static_cast<std::uint8_t>(c.r),
                         0};
    shiftPixelHue(p, cell, c.d);
    EXPECT_EQ((std::vector<int>{p[2], p[1], p[0]}), c.expected) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(HueShift, ZeroLimitStillMovesTheRangeTowardsTheCell) {
  const float tile[3] = {200, 100, 50}, cell[3] = {120, 40, 20};
  AdjustmentParams params;
  // The hues differ, 1/3 against 0.2, so the zero turn comes from the limit. The mode still
  // applies, because the range is moved separately from the hue.
  ASSERT_TRUE(prepareAdjustment(AdjustmentMode::HueShift, tile, cell, withLimits("0", "0", "0", "0"), &params));
  EXPECT_EQ(params.hueChange, 0.0f);
  // Hue 1/3 kept: s 0, f 85; range (35, 160), v = 125 x 85 >> 8 = 41.
  EXPECT_EQ(applyToPixel(AdjustmentMode::HueShift, params, 200, 100, 50), (std::vector<int>{160, 76, 35, 77}));
}

}  // namespace
