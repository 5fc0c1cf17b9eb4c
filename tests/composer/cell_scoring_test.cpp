// The cell scorers against the comparators they stand in for: the same scores, plain and
// mirrored, for every quick-info size and for pixels of every kind the classification
// tells apart (grey, two channels equal, each sector, 0 and 255).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "composer/cell_scoring.h"
#include "composer/composition_settings.h"
#include "composer/tile_adjustments.h"
#include "composer/tile_comparators.h"
#include "imagefile/pixel_image.h"
#include "tests/builders/offer_jobs.h"

namespace {

// A pixel of a randomly chosen kind.
void randomPixel(std::mt19937& random, std::uint8_t* p) {
  auto byte = [&] { return static_cast<int>(random() % 256); };
  int r = byte(), g = byte(), b = byte();
  switch (random() % 8) {
    case 0:
      g = b = r;
      break;  // grey
    case 1:
      g = r;
      break;  // red equals green
    case 2:
      b = g;
      break;
    case 3:
      b = r;
      break;
    case 4:
      r = 255;
      g = 0;
      break;  // extremes
    case 5:
      r = 0;
      g = b = 255;
      break;
    case 6:
      g = r + 1 > 255 ? r - 1 : r + 1;
      break;  // next to a sector boundary
    default:
      break;
  }
  p[0] = static_cast<std::uint8_t>(b);
  p[1] = static_cast<std::uint8_t>(g);
  p[2] = static_cast<std::uint8_t>(r);
  p[3] = static_cast<std::uint8_t>(random());  // never counts
}

// count pixels of random kinds.
std::vector<std::uint8_t> randomPixels(std::mt19937& random, std::size_t count) {
  std::vector<std::uint8_t> pixels(count * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) randomPixel(random, &pixels[i]);
  return pixels;
}

// A width x height picture of random pixels, held in *pixels.
PixelImage randomPicture(std::mt19937& random, int width, int height, std::vector<std::uint8_t>* pixels) {
  *pixels = randomPixels(random, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  PixelImage picture;
  picture.width = width;
  picture.height = height;
  picture.pixels = pixels->data();
  return picture;
}

void mirrorRows(std::vector<std::uint8_t>& pixels, int w, int h) {
  for (int row = 0; row < h; ++row)
    for (int i = 0; i < w / 2; ++i)
      for (int c = 0; c < 4; ++c) std::swap(pixels[(row * w + i) * 4 + c], pixels[(row * w + w - 1 - i) * 4 + c]);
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
      std::vector<std::uint8_t> pixels;
      const PixelImage picture = randomPicture(random, across * w, down * h, &pixels);
      // A pass of the middle two rows of cells, in a table of exactly its size, so that a
      // read past it is caught by the sanitizers.
      const std::int32_t firstRow = 1, rows = 2;
      std::size_t words = 0;
      ASSERT_TRUE(cellTableWords(static_cast<std::size_t>(across * rows), w, h, &words));
      std::vector<std::uint32_t> table(words, 0xDEADBEEF);
      fillCellTable(&picture, firstRow, rows, across, w, h, table.data());

      for (std::int32_t j = 0; j < across * rows; ++j) {
        const int x = (j % across) * w, y = (firstRow + j / across) * h;
        std::vector<std::uint8_t> candidate = randomPixels(random, static_cast<std::size_t>(w) * h);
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

// The scores of an offer as the plain code defines them: each mode prepared from the
// averages, applied by the plain loop, scored by the comparator, then mirrored.
OfferScores plainOfferScores(const PixelImage& picture, std::int32_t firstRow, std::int32_t across, int w, int h,
                             std::size_t cells, const std::vector<std::uint8_t>& quick, const float* tileAverage,
                             const std::vector<float>& averages, const CompositionSettings& settings) {
  OfferScores out(cells);
  const TileComparator comparator = settings.comparator;
  for (std::size_t j = 0; j < cells; ++j) {
    const int x = static_cast<int>(j % static_cast<std::size_t>(across)) * w;
    const int y = (firstRow + static_cast<std::int32_t>(j / static_cast<std::size_t>(across))) * h;
    std::int32_t lowest = NO_SCORE;
    std::uint8_t flipped = 0;
    for (int m = 0; m < kAdjustmentModeCount; ++m) {
      std::int32_t score = NO_SCORE;
      AdjustmentParams params;
      const auto mode = static_cast<AdjustmentMode>(m);
      if (settings.modeEnabled[m] && prepareAdjustment(mode, tileAverage, &averages[j * 3], settings, &params)) {
        std::vector<std::uint8_t> working = quick;
        applyAdjustmentScalar(mode, params, working.data(), working.size() / 4);
        score = comparator(working.data(), &picture, x, y, w, h);
        if (settings.mirror) {
          mirrorRows(working, w, h);
          const std::int32_t again = comparator(working.data(), &picture, x, y, w, h);
          if (again < score) {
            score = again;
            flipped = static_cast<std::uint8_t>(flipped | 1u << m);
          }
        }
        if (score < lowest) lowest = score;
      }
      out.scores[j * 4 + static_cast<std::size_t>(m)] = score;
    }
    out.lowest[j] = lowest;
    out.mirrored[j] = flipped;
  }
  return out;
}

// A cell's averages of a kind the parameters tell apart: grey, black, white, as bright or as
// far from white as the MiniPic (both fades apply), or any colour.
void randomAverage(std::mt19937& random, const float* tile, float* average) {
  std::uniform_real_distribution<float> channel(0.0f, 255.0f);
  for (int i = 0; i < 3; ++i) average[i] = channel(random);
  switch (random() % 8) {
    case 0:
      average[1] = average[2] = average[0];
      break;
    case 1:
      average[0] = average[1] = average[2] = 0;
      break;
    case 2:
      average[0] = average[1] = average[2] = 255;
      break;
    case 3:
      for (int i = 0; i < 3; ++i) average[i] = tile[i];
      break;
    case 4:
      average[0] = tile[1];
      average[1] = tile[0];
      average[2] = tile[2];
      break;
    default:
      break;
  }
}

// The offer scorers, each from its table and the pass's cell terms, against the plain
// definition: the by-cell scorer with the plain and the AVX2 kernels, and the AVX-512 one,
// over every quick-info size, pass widths that leave partial groups of 16, the settings'
// edges (limits of 0, slightly below 0 and far above 1, modes off, no mirroring) and
// MiniPics that are black, white, grey or coloured.
TEST(CellScoring, EveryOfferScorerGivesThePlainScores) {
  const int sizes[][2] = {{3, 4}, {4, 3}, {6, 8}, {8, 6}, {12, 16}, {16, 12}, {5, 3}, {1, 1}};
  struct Limits {
    const char* why;
    const char *black, *white, *tint, *hue;
    bool mirror, fast;
    int modesOff;  // bit m: mode m off
  } const limits[] = {
      {"initial settings", "100", "100", "400", "100", true, false, 0},
      {"fast comparator", "100", "100", "400", "100", true, true, 0},
      {"no mirroring", "30", "70", "20", "25", false, false, 0},
      {"limits of 0", "0", "0", "0", "0", true, false, 0},
      {"limits slightly below 0", "-0.5", "-0.5", "-0.5", "-0.5", true, false, 0},
      {"tint far above 1", "100", "100", "9999", "100", true, true, 0},
      {"fades off", "100", "100", "400", "100", true, false, 3},
      {"hue shift alone", "100", "100", "400", "100", true, false, 7},
  };
  struct Scorer {
    const char* name;
    std::function<void(const OfferJob&)> score;
    bool lanes;
  };
  std::vector<Scorer> scorers = {
      {"plain by cell",
       [](const OfferJob& job) { scoreOfferByCell(job, scoreCellScalar, adjustmentKernelsFor(VectorPath::Plain)); },
       false}};
  if (vectorCellScorer() != nullptr)
    scorers.push_back(
        {"AVX2 by cell",
         [](const OfferJob& job) { scoreOfferByCell(job, vectorCellScorer(), adjustmentKernelsFor(VectorPath::Avx2)); },
         false});
  if (avx512OfferScorer() != nullptr) scorers.push_back({"AVX-512 lanes", avx512OfferScorer(), true});
  else std::printf("no AVX-512 on this processor: its offer scorer is not checked\n");

  std::mt19937 random(4242);
  for (const auto& size : sizes)
    for (const Limits& l : limits)
      for (int round = 0; round < 3; ++round) {
        const int w = size[0], h = size[1];
        const std::int32_t across = round == 0 ? 7 : 13, down = 5, firstRow = 1, rows = round == 2 ? 4 : 3;
        std::vector<std::uint8_t> pixels;
        const PixelImage picture = randomPicture(random, across * w, down * h, &pixels);
        const std::size_t cells = static_cast<std::size_t>(across * rows);

        // The MiniPic: coloured, black, white or grey.
        std::vector<std::uint8_t> quick = randomPixels(random, static_cast<std::size_t>(w) * h);
        const int kind = static_cast<int>(random() % 5);
        for (std::size_t i = 0; i < quick.size(); i += 4)
          if (kind > 0 && kind < 4) {
            const std::uint8_t v = kind == 1 ? 0 : kind == 2 ? 255 : quick[i];
            quick[i] = quick[i + 1] = quick[i + 2] = v;
          }
        float tileAverage[3] = {0, 0, 0};
        const float q = static_cast<float>(1.0 / (w * h));
        double sums[3] = {0, 0, 0};
        for (std::size_t i = 0; i < quick.size(); i += 4)
          for (int c = 0; c < 3; ++c) sums[c] += quick[i + 2 - c] * static_cast<double>(q);
        for (int c = 0; c < 3; ++c) tileAverage[c] = static_cast<float>(sums[c]);
        std::vector<HueInfo> quickHues(quick.size() / 4);
        pixelHueInfosScalar(quick.data(), quickHues.size(), quickHues.data());

        std::vector<float> averages(cells * 3);
        for (std::size_t j = 0; j < cells; ++j) randomAverage(random, tileAverage, &averages[j * 3]);

        CompositionSettings settings = initialCompositionSettings();
        settings.fadeToBlackLimit = parsePercent(l.black);
        settings.fadeToWhiteLimit = parsePercent(l.white);
        settings.tintLimit = parsePercent(l.tint);
        settings.hueShiftLimit = parsePercent(l.hue);
        settings.mirror = l.mirror;
        settings.comparator = l.fast ? compareFast : compareAccurate;
        for (int m = 0; m < 4; ++m) settings.modeEnabled[m] = (l.modesOff >> m & 1) == 0;
        const OfferScores expected =
            plainOfferScores(picture, firstRow, across, w, h, cells, quick, tileAverage, averages, settings);

        std::size_t words = 0;
        ASSERT_TRUE(cellTableWords(cells, w, h, &words));
        std::vector<std::uint32_t> table(words, 0xDEADBEEF);
        fillCellTable(&picture, firstRow, rows, across, w, h, table.data());
        ASSERT_TRUE(laneTableWords(cells, w, h, &words));
        std::vector<std::uint32_t> lanes(words, 0xDEADBEEF);
        fillLaneTable(&picture, firstRow, rows, across, w, h, lanes.data());
        PassCellTermsBlock terms;
        ASSERT_TRUE(makePassCellTerms(averages.data(), cells, &terms));
        const OfferedQuickInfo tile{w, h, quick.data(), quickHues.data(), tileAverage};

        for (const Scorer& scorer : scorers)
          for (std::size_t first : {std::size_t{0}, std::size_t{16}}) {
            OfferScores got(cells);
            scorer.score(offerJob(l.fast ? ComparatorKind::Fast : ComparatorKind::Accurate, settings, tile,
                                  scorer.lanes ? lanes.data() : table.data(), terms.terms, first, cells, &got));
            OfferScores want = expected;
            // Cells before the range are not written.
            for (std::size_t j = 0; j < first && j < cells; ++j) {
              for (int m = 0; m < 4; ++m) want.scores[j * 4 + static_cast<std::size_t>(m)] = -1;
              want.lowest[j] = -1;
              want.mirrored[j] = 0xEE;
            }
            ASSERT_TRUE(got == want) << scorer.name << ", " << l.why << ", " << w << " x " << h << ", round " << round
                                     << ", from cell " << first;
          }
      }
}

// Every word of the lane table is the cell table's word for the same cell and pixel, of the
// pass's cells in order or of cells chosen in any order; the lanes past the last cell are 0.
TEST(CellScoring, TheLaneTableHoldsTheCellTablesWords) {
  std::mt19937 random(5);
  for (const auto& size : std::vector<std::pair<int, int>>{{3, 4}, {16, 12}, {5, 3}}) {
    const int w = size.first, h = size.second;
    const std::int32_t across = 9, rows = 3;
    std::vector<std::uint8_t> pixels;
    const PixelImage picture = randomPicture(random, across * w, (rows + 1) * h, &pixels);
    const std::size_t cells = static_cast<std::size_t>(across * rows), n = static_cast<std::size_t>(w * h);
    std::size_t words = 0;
    ASSERT_TRUE(cellTableWords(cells, w, h, &words));
    std::vector<std::uint32_t> table(words);
    fillCellTable(&picture, 1, rows, across, w, h, table.data());
    ASSERT_TRUE(laneTableWords(cells, w, h, &words));
    EXPECT_EQ(words, (cells + 15) / 16 * n * 64);
    std::vector<std::uint32_t> lanes(words, 0xDEADBEEF);
    fillLaneTable(&picture, 1, rows, across, w, h, lanes.data());
    for (std::size_t j = 0; j < (cells + 15) / 16 * 16; ++j)
      for (std::size_t p = 0; p < n; ++p)
        for (std::size_t kind = 0; kind < 4; ++kind) {
          const std::uint32_t word = lanes[(j / 16 * n + p) * 64 + kind * 16 + j % 16];
          ASSERT_EQ(word, j < cells ? table[j * 4 * n + kind * n + p] : 0u) << w << "x" << h << " cell " << j;
        }
    // Chosen cells in an order of their own: entry k holds cell chosen[k]'s words.
    std::vector<std::int32_t> chosen;
    for (std::int32_t j = static_cast<std::int32_t>(cells) - 1; j >= 0; j -= 2) chosen.push_back(j);
    std::shuffle(chosen.begin(), chosen.end(), random);
    ASSERT_TRUE(laneTableWords(chosen.size(), w, h, &words));
    std::vector<std::uint32_t> some(words, 0xDEADBEEF);
    fillLaneTableOfCells(&picture, 1, across, chosen.data(), chosen.size(), w, h, some.data());
    for (std::size_t k = 0; k < (chosen.size() + 15) / 16 * 16; ++k)
      for (std::size_t p = 0; p < n; ++p)
        for (std::size_t kind = 0; kind < 4; ++kind) {
          const std::uint32_t word = some[(k / 16 * n + p) * 64 + kind * 16 + k % 16];
          const bool real = k < chosen.size();
          const auto j = real ? static_cast<std::size_t>(chosen[k]) : 0;
          ASSERT_EQ(word, real ? table[j * 4 * n + kind * n + p] : 0u) << w << "x" << h << " entry " << k;
        }
  }
  std::size_t words = 77;
  EXPECT_FALSE(laneTableWords(1, 16, 13, &words));
  EXPECT_FALSE(laneTableWords(SIZE_MAX, 3, 4, &words));
  EXPECT_EQ(words, 77u);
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
