#include "composer/cell_scoring.h"

#include <cstddef>
#include <cstdlib>

#include "common/worker_threads.h"
#include "composer/tile_comparators.h"

void classifyPicture(const PixelImage* picture, std::uint32_t* hues) {
  const std::size_t count = static_cast<std::size_t>(picture->width) * picture->height;
  const std::uint8_t* p = picture->pixels;
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    const PixelHue hue = classifyPixel(p[2], p[1], p[0]);
    hues[i] = static_cast<std::uint32_t>(hue.hue + 2) | static_cast<std::uint32_t>(hue.max) << 8 |
              static_cast<std::uint32_t>(hue.min) << 16;
  }
}

bool gatherCellPixels(const PixelImage* picture, const std::uint32_t* hues, int x, int y, int w,
                      int h, bool mirrored, CellPixels* cell) {
  if (w <= 0 || h <= 0 || w > kMaxQuickPixels || w * h > kMaxQuickPixels) return false;
  int n = 0;
  for (int row = 0; row < h; ++row) {
    const std::size_t lineStart = static_cast<std::size_t>(y + row) * picture->width + x;
    for (int i = 0; i < w; ++i, ++n) {
      const std::size_t at = lineStart + static_cast<std::size_t>(mirrored ? w - 1 - i : i);
      const std::uint8_t* p = picture->pixels + at * 4;
      const std::uint32_t hue = hues[at];
      cell->red[n] = p[2];
      cell->green[n] = p[1];
      cell->blue[n] = p[0];
      cell->hue[n] = static_cast<int>(hue & 0xFF) - 2;
      cell->max[n] = static_cast<int>(hue >> 8 & 0xFF);
      cell->min[n] = static_cast<int>(hue >> 16 & 0xFF);
    }
  }
  cell->count = n;
  for (int i = n; i < kMaxQuickPixels && i % 8 != 0; ++i)
    cell->red[i] = cell->green[i] = cell->blue[i] = cell->max[i] = cell->min[i] = cell->hue[i] = 0;
  return true;
}

namespace {

// One pixel pair's share of the score, the comparators' formulas on classified pixels.
int fastShare(int r, int g, int b, const CellPixels& cell, int i) {
  const int dr = cell.red[i] - r, dg = cell.green[i] - g, db = cell.blue[i] - b;
  return 2 * (std::abs(dr + dg + db) + std::abs(dr) + std::abs(dg) + std::abs(db));
}

int accurateShare(int r, int g, int b, const PixelHue& candidate, const CellPixels& cell, int i) {
  const int channels =
      std::abs(cell.red[i] - r) + std::abs(cell.green[i] - g) + std::abs(cell.blue[i] - b);
  if (cell.max[i] == cell.min[i] || candidate.max == candidate.min) return 2 * channels;
  int distance = std::abs(cell.hue[i] - candidate.hue);
  if (distance > 48) distance = 96 - distance;
  return std::abs(cell.max[i] - candidate.max) + std::abs(cell.min[i] - candidate.min) +
         (channels >> 4) + distance;
}

}  // namespace

void scoreCellScalar(ComparatorKind kind, const std::uint8_t* candidate, const CellPixels& plain,
                     const CellPixels* mirrored, std::int32_t* plainScore,
                     std::int32_t* mirroredScore) {
  std::int32_t score = 0, again = 0;
  const std::uint8_t* c = candidate;
  for (int i = 0; i < plain.count; ++i, c += 4) {
    const int r = c[2], g = c[1], b = c[0];
    if (kind == ComparatorKind::Fast) {
      score += fastShare(r, g, b, plain, i);
      if (mirrored) again += fastShare(r, g, b, *mirrored, i);
    } else {
      const PixelHue hue = classifyPixel(r, g, b);
      score += accurateShare(r, g, b, hue, plain, i);
      if (mirrored) again += accurateShare(r, g, b, hue, *mirrored, i);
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
