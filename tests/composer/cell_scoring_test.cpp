// The cell scorers against the comparators they stand in for: the same scores, plain and
// mirrored, for every quick-info size and for pixels of every kind the classification
// tells apart (grey, two channels equal, each sector, 0 and 255).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "composer/cell_scoring.h"
#include "composer/tile_comparators.h"
#include "imagefile/pixel_image.h"

namespace {

// A pixel of a randomly chosen kind.
void randomPixel(std::mt19937& random, std::uint8_t* p) {
  auto byte = [&] { return static_cast<int>(random() % 256); };
  int r = byte(), g = byte(), b = byte();
  switch (random() % 8) {
    case 0: g = b = r; break;                     // grey
    case 1: g = r; break;                         // red equals green
    case 2: b = g; break;
    case 3: b = r; break;
    case 4: r = 255; g = 0; break;                // extremes
    case 5: r = 0; g = b = 255; break;
    case 6: g = r + 1 > 255 ? r - 1 : r + 1; break;  // next to a sector boundary
    default: break;
  }
  p[0] = static_cast<std::uint8_t>(b);
  p[1] = static_cast<std::uint8_t>(g);
  p[2] = static_cast<std::uint8_t>(r);
  p[3] = static_cast<std::uint8_t>(random());  // never counts
}

void mirrorRows(std::vector<std::uint8_t>& pixels, int w, int h) {
  for (int row = 0; row < h; ++row)
    for (int i = 0; i < w / 2; ++i)
      for (int c = 0; c < 4; ++c)
        std::swap(pixels[(row * w + i) * 4 + c], pixels[(row * w + w - 1 - i) * 4 + c]);
}

struct ScorerCase {
  const char* name;
  CellScorer scorer;
};

TEST(CellScoring, EveryScorerGivesTheComparatorsScores) {
  std::vector<ScorerCase> scorers = {{"scalar", scoreCellScalar}};
  if (vectorCellScorer() != nullptr) scorers.push_back({"vector", vectorCellScorer()});
  else std::printf("no vector scorer on this processor; the scalar one alone is checked\n");

  // The six quick-info sizes, and odd ones that leave a partial group of 8.
  const int sizes[][2] = {{3, 4}, {4, 3}, {6, 8}, {8, 6}, {12, 16}, {16, 12}, {5, 3}, {1, 1}, {7, 1}};
  const std::int32_t across = 3, down = 4;
  std::mt19937 random(20240611);

  for (int round = 0; round < 60; ++round) {
    for (const auto& size : sizes) {
      const int w = size[0], h = size[1];
      PixelImage picture;
      picture.width = across * w;
      picture.height = down * h;
      std::vector<std::uint8_t> pixels(static_cast<std::size_t>(picture.width) * picture.height * 4);
      for (std::size_t i = 0; i < pixels.size(); i += 4) randomPixel(random, &pixels[i]);
      picture.pixels = pixels.data();
      // A pass of the middle two rows of cells, in a table of exactly its size, so that a
      // read past it is caught by the sanitizers.
      const std::int32_t firstRow = 1, rows = 2;
      std::size_t words = 0;
      ASSERT_TRUE(cellTableWords(static_cast<std::size_t>(across * rows), w, h, &words));
      std::vector<std::uint32_t> table(words, 0xDEADBEEF);
      fillCellTable(&picture, firstRow, rows, across, w, h, table.data());

      for (std::int32_t j = 0; j < across * rows; ++j) {
        const int x = (j % across) * w, y = (firstRow + j / across) * h;
        std::vector<std::uint8_t> candidate(static_cast<std::size_t>(w) * h * 4);
        for (std::size_t i = 0; i < candidate.size(); i += 4) randomPixel(random, &candidate[i]);
        if (j == 0) std::memcpy(candidate.data(), &pixels[(y * picture.width + x) * 4], 4);
        std::vector<std::uint8_t> flipped = candidate;
        mirrorRows(flipped, w, h);
        const CellTarget plain = cellTarget(table.data(), static_cast<std::size_t>(j), w, h, false);
        const CellTarget reversed = cellTarget(table.data(), static_cast<std::size_t>(j), w, h, true);
        struct {
          ComparatorKind kind;
          TileComparator comparator;
        } kinds[] = {{ComparatorKind::Fast, compareFast}, {ComparatorKind::Accurate, compareAccurate}};
        for (const auto& k : kinds) {
          const std::int32_t expected = k.comparator(candidate.data(), &picture, x, y, w, h);
          const std::int32_t expectedMirrored = k.comparator(flipped.data(), &picture, x, y, w, h);
          for (const ScorerCase& s : scorers) {
            std::int32_t score = -1, again = -1;
            s.scorer(k.kind, candidate.data(), plain, &reversed, &score, &again);
            ASSERT_EQ(score, expected) << s.name << " " << w << "x" << h << " cell " << j;
            ASSERT_EQ(again, expectedMirrored) << s.name << " mirrored " << w << "x" << h << " cell " << j;
            std::int32_t alone = -1, untouched = -7;
            s.scorer(k.kind, candidate.data(), plain, nullptr, &alone, &untouched);
            ASSERT_EQ(alone, expected) << s.name;
            ASSERT_EQ(untouched, -7) << s.name << ": no mirrored cell, no mirrored score";
          }
        }
      }
    }
  }
}

TEST(CellScoring, TableSizeRefusesQuickInfoLargerThanALargeTilesAndOverflow) {
  std::size_t words = 0;
  EXPECT_TRUE(cellTableWords(2048, 16, 12, &words));
  EXPECT_EQ(words, std::size_t{2048} * 192 * 4 + 8);
  EXPECT_TRUE(cellTableWords(0, 3, 4, &words));
  EXPECT_EQ(words, 8u);
  words = 77;
  EXPECT_FALSE(cellTableWords(1, 16, 13, &words));
  EXPECT_FALSE(cellTableWords(1, 193, 1, &words));
  EXPECT_FALSE(cellTableWords(1, 0, 4, &words));
  EXPECT_FALSE(cellTableWords(1, 3, -1, &words));
  EXPECT_FALSE(cellTableWords(SIZE_MAX / 16, 3, 4, &words));
  EXPECT_EQ(words, 77u) << "a refused size leaves the count as it was";
}

}  // namespace
