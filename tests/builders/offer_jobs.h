// Offer jobs as a step makes them, for the tests and the benchmarks of the offer scorers: a
// MiniPic's quick-info offered to a range of a pass's cells under a run's settings, and the
// buffers the job writes its scores to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "composer/cell_scoring.h"
#include "composer/composition_settings.h"
#include "composer/tile_adjustments.h"

// What an offer job writes for each cell: its four modes' scores, the lowest and whether
// that one is mirrored. Made with values no scorer writes, so that a cell left out shows.
struct OfferScores {
  std::vector<std::int32_t> scores, lowest;
  std::vector<std::uint8_t> mirrored;

  explicit OfferScores(std::size_t cells) : scores(cells * 4, -1), lowest(cells, -1), mirrored(cells, 0xEE) {}
  bool operator==(const OfferScores&) const = default;
};

// The MiniPic offered: its pristine quick-info of width x height pixels, each pixel's hue
// infos, and its mean red, green and blue.
struct OfferedQuickInfo {
  int width, height;
  const std::uint8_t* pixels;
  const HueInfo* hues;
  const float* average;
};

// The job of settings' modes, mirroring and limits offering tile to cells [first, end) of
// the pass's terms, against its table (the lane table for the AVX-512 scorer), into out.
inline OfferJob offerJob(ComparatorKind kind, const CompositionSettings& settings, const OfferedQuickInfo& tile,
                         const std::uint32_t* table, const PassCellTerms& cells, std::size_t first, std::size_t end,
                         OfferScores* out) {
  OfferJob job{};
  job.kind = kind;
  job.mirror = settings.mirror;
  for (int m = 0; m < 4; ++m) job.modeEnabled[m] = settings.modeEnabled[m];
  job.table = table;
  job.quickWidth = tile.width;
  job.quickHeight = tile.height;
  job.cells = cells;
  job.limits = adjustmentLimits(settings);
  job.tile = colourTerms(tile.average, true);
  job.pristineQuick = tile.pixels;
  job.quickHues = tile.hues;
  job.first = first;
  job.end = end;
  job.scores = out->scores.data();
  job.lowest = out->lowest.data();
  job.mirrored = out->mirrored.data();
  return job;
}
