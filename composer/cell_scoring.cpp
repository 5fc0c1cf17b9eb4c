#include "composer/cell_scoring.h"

#include <cstdlib>

#include "common/checked_size.h"
#include "common/thread_settings.h"
#include "composer/tile_comparators.h"

bool cellTableWords(std::size_t cells, int w, int h, std::size_t* words) {
  if (w <= 0 || h <= 0 || w > kMaxQuickPixels || w * h > kMaxQuickPixels) return false;
  std::size_t total;
  if (!checkedMultiply(cells, static_cast<std::size_t>(w) * h * 4, &total) ||
      !checkedAdd(total, 8, &total))
    return false;
  *words = total;
  return true;
}

namespace {

std::uint32_t packedHue(const std::uint8_t* p) {
  const PixelHue hue = classifyPixel(p[2], p[1], p[0]);
  return static_cast<std::uint32_t>(hue.hue + 2) | static_cast<std::uint32_t>(hue.max) << 8 |
         static_cast<std::uint32_t>(hue.min) << 16;
}

std::uint32_t packedPixel(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

void fillCellTable(const PixelImage* picture, std::int32_t firstRow, std::int32_t rows,
                   std::int32_t cellsAcross, int w, int h, std::uint32_t* table) {
  const std::size_t n = static_cast<std::size_t>(w) * h;
  const std::size_t lineWords = static_cast<std::size_t>(picture->width);
  std::uint32_t* block = table;
  for (std::int32_t cy = firstRow; cy < firstRow + rows; ++cy)
    for (std::int32_t cx = 0; cx < cellsAcross; ++cx, block += 4 * n)
      for (int row = 0; row < h; ++row) {
        const std::uint8_t* line =
            picture->pixels + ((static_cast<std::size_t>(cy) * h + row) * lineWords +
                               static_cast<std::size_t>(cx) * w) * 4;
        for (int i = 0; i < w; ++i) {
          const std::size_t at = static_cast<std::size_t>(row) * w + i;
          const std::size_t reversed = static_cast<std::size_t>(row) * w + (w - 1 - i);
          const std::uint32_t pixel = packedPixel(line + i * 4), hue = packedHue(line + i * 4);
          block[at] = pixel;
          block[n + at] = hue;
          block[2 * n + reversed] = pixel;
          block[3 * n + reversed] = hue;
        }
      }
  for (int i = 0; i < 8; ++i) block[i] = 0;
}

CellTarget cellTarget(const std::uint32_t* table, std::size_t index, int w, int h, bool mirrored) {
  const std::size_t n = static_cast<std::size_t>(w) * h;
  const std::uint32_t* block = table + index * 4 * n + (mirrored ? 2 * n : 0);
  return CellTarget{block, block + n, static_cast<int>(n)};
}

namespace {

// One pixel pair's share of the score: the comparators' formulas on classified pixels.
int fastShare(int r, int g, int b, std::uint32_t target) {
  const int dr = static_cast<int>(target >> 16 & 0xFF) - r;
  const int dg = static_cast<int>(target >> 8 & 0xFF) - g;
  const int db = static_cast<int>(target & 0xFF) - b;
  return 2 * (std::abs(dr + dg + db) + std::abs(dr) + std::abs(dg) + std::abs(db));
}

int accurateShare(int r, int g, int b, const PixelHue& candidate, std::uint32_t target,
                  std::uint32_t targetHue) {
  const int channels = std::abs(static_cast<int>(target >> 16 & 0xFF) - r) +
                       std::abs(static_cast<int>(target >> 8 & 0xFF) - g) +
                       std::abs(static_cast<int>(target & 0xFF) - b);
  const int max = static_cast<int>(targetHue >> 8 & 0xFF), min = static_cast<int>(targetHue >> 16 & 0xFF);
  if (max == min || candidate.max == candidate.min) return 2 * channels;
  int distance = std::abs(static_cast<int>(targetHue & 0xFF) - 2 - candidate.hue);
  if (distance > 48) distance = 96 - distance;
  return std::abs(max - candidate.max) + std::abs(min - candidate.min) + (channels >> 4) + distance;
}

}  // namespace

void scoreCellScalar(ComparatorKind kind, const std::uint8_t* candidate, const CellTarget& plain,
                     const CellTarget* mirrored, std::int32_t* plainScore,
                     std::int32_t* mirroredScore) {
  std::int32_t score = 0, again = 0;
  const std::uint8_t* c = candidate;
  for (int i = 0; i < plain.count; ++i, c += 4) {
    const int r = c[2], g = c[1], b = c[0];
    if (kind == ComparatorKind::Fast) {
      score += fastShare(r, g, b, plain.pixels[i]);
      if (mirrored) again += fastShare(r, g, b, mirrored->pixels[i]);
    } else {
      const PixelHue hue = classifyPixel(r, g, b);
      score += accurateShare(r, g, b, hue, plain.pixels[i], plain.hues[i]);
      if (mirrored) again += accurateShare(r, g, b, hue, mirrored->pixels[i], mirrored->hues[i]);
    }
  }
  *plainScore = score;
  if (mirrored) *mirroredScore = again;
}

CellScorer cellScorer() {
  static const CellScorer chosen = [] {
    const CellScorer vector = scalarPathForced() ? nullptr : vectorCellScorer();
    return vector ? vector : scoreCellScalar;
  }();
  return chosen;
}
