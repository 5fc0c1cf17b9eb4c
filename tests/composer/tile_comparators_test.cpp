// Scores of hand-made pixel pairs against the comparators' formulas.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "composer/tile_comparators.h"

namespace {

struct Rgb {
  int r, g, b;
};

// Pixels in memory order (blue, green, red, fourth byte).
std::vector<std::uint8_t> pixelsOf(const std::vector<Rgb>& colours, std::uint8_t fourth = 0) {
  std::vector<std::uint8_t> bytes;
  for (const Rgb& c : colours) {
    bytes.push_back(static_cast<std::uint8_t>(c.b));
    bytes.push_back(static_cast<std::uint8_t>(c.g));
    bytes.push_back(static_cast<std::uint8_t>(c.r));
    bytes.push_back(fourth);
  }
  return bytes;
}

std::int32_t scoreOnePixel(TileComparator compare, Rgb picture, Rgb candidate) {
  std::vector<std::uint8_t> p = pixelsOf({picture});
  std::vector<std::uint8_t> c = pixelsOf({candidate});
  PixelImage image{1, 1, p.data()};
  return compare(c.data(), &image, 0, 0, 1, 1);
}

TEST(TileComparators, OnePixelPairs) {
  struct Case {
    Rgb picture, candidate;
    std::int32_t fast, accurate;
  } cases[] = {
      {{10, 10, 10}, {20, 20, 20}, 120, 60},      // both grey: channel differences, doubled
      {{200, 100, 50}, {100, 200, 50}, 400, 36},  // hue indexes 2 and 26
      {{255, 0, 0}, {255, 0, 0}, 0, 0},
      {{128, 128, 128}, {255, 0, 0}, 2 * (129 + 127 + 128 + 128), 2 * (127 + 128 + 128)},
      // (200,200,50) is sector 0 with k 4, (199,200,50) sector 16 with k 0: both hue 14.
      {{200, 200, 50}, {199, 200, 50}, 2 * (1 + 1), 0},
      // Hue index -2 (sector 0, k 0) against 94 (sector 80, k 4): 0 apart round the circle.
      {{255, 10, 0}, {255, 0, 10}, 2 * (0 + 10 + 10), 0 + 0 + (20 >> 4) + 0},
      // Index 2 against index 94: 4 apart the short way round.
      {{200, 100, 50}, {255, 0, 10}, 2 * (85 + 55 + 100 + 40), 55 + 50 + (195 >> 4) + 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scoreOnePixel(compareFast, c.picture, c.candidate), c.fast)
        << c.picture.r << "," << c.picture.g << "," << c.picture.b;
    EXPECT_EQ(scoreOnePixel(compareAccurate, c.picture, c.candidate), c.accurate)
        << c.picture.r << "," << c.picture.g << "," << c.picture.b;
  }
}

TEST(TileComparators, FourthByteIsIgnoredAndEmptyRectanglesScoreZero) {
  std::vector<std::uint8_t> p = pixelsOf({{1, 2, 3}, {40, 50, 60}}, 0);
  std::vector<std::uint8_t> c = pixelsOf({{1, 2, 3}, {40, 50, 60}}, 255);
  PixelImage image{2, 1, p.data()};
  for (TileComparator compare : {compareFast, compareAccurate}) {
    EXPECT_EQ(compare(c.data(), &image, 0, 0, 2, 1), 0);
    EXPECT_EQ(compare(c.data(), &image, 0, 0, 0, 1), 0);
    EXPECT_EQ(compare(c.data(), &image, 0, 0, 2, -1), 0);
  }
}

// The candidate is walked linearly and the picture row by row from (x, y), with the
// picture's width as row length: a 2 x 2 candidate against the bottom-right corner of a
// 3 x 3 picture must see only those four pixels.
TEST(TileComparators, RectangleIsAddressedWithinThePicture) {
  std::vector<Rgb> colours(9, Rgb{0, 0, 0});
  colours[4] = {10, 0, 0};
  colours[5] = {0, 20, 0};
  colours[7] = {0, 0, 30};
  colours[8] = {40, 40, 40};
  std::vector<std::uint8_t> p = pixelsOf(colours);
  PixelImage image{3, 3, p.data()};
  std::vector<std::uint8_t> same = pixelsOf({{10, 0, 0}, {0, 20, 0}, {0, 0, 30}, {40, 40, 40}});
  EXPECT_EQ(compareFast(same.data(), &image, 1, 1, 2, 2), 0);
  EXPECT_EQ(compareAccurate(same.data(), &image, 1, 1, 2, 2), 0);
  // Against the top-left corner: three black pixels and (10, 0, 0) against the last one.
  EXPECT_EQ(compareFast(same.data(), &image, 0, 0, 2, 2), 2 * 20 + 2 * 40 + 2 * 60 + 2 * 220);
}

TEST(TileComparators, LargestTileStaysFarBelowNoScore) {
  // 16 x 12 pixels of the worst pairs for each comparator.
  std::vector<std::uint8_t> white = pixelsOf(std::vector<Rgb>(192, Rgb{255, 255, 255}));
  std::vector<std::uint8_t> black = pixelsOf(std::vector<Rgb>(192, Rgb{0, 0, 0}));
  PixelImage image{16, 12, white.data()};
  EXPECT_EQ(compareFast(black.data(), &image, 0, 0, 16, 12), 192 * 3060);
  EXPECT_EQ(compareAccurate(black.data(), &image, 0, 0, 16, 12), 192 * 1530);
  EXPECT_LT(192 * 3060, NO_SCORE);
}

}  // namespace
