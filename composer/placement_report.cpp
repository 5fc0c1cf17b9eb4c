// The report: the summary figures and the heat map of the cells' scores.
#include "composer/placement_report.h"

#include <algorithm>

#include "common/checked_size.h"
#include "composer/placement_files.h"
#include "imagefile/codecs.h"

namespace {

// The colour ramp's stops, red, green, blue, evenly spaced from the best score to the worst.
constexpr int kStops = 5;
constexpr int kRamp[kStops][3] = {{20, 4, 48}, {110, 20, 120}, {200, 50, 70}, {245, 140, 20}, {252, 245, 170}};
constexpr std::uint8_t kUnreached[3] = {128, 128, 128};

// The ramp at t from 0 to 4096.
void rampColour(std::int64_t t, std::uint8_t rgb[3]) {
  const std::int64_t span = 4096 / (kStops - 1);
  // At t = 4096 the division gives 4, which has no stop after it. Held to 3, it leaves f = 1024,
  // the whole span, so the worst score gets the last stop's colour exactly.
  const std::int64_t stop = std::min<std::int64_t>(t / span, kStops - 2);
  const std::int64_t f = t - stop * span;  // 0 to span
  // A whole-number blend of two neighbouring stops: t = 1536 gives stop 1 and f = 512, so red is
  // (110 * 512 + 200 * 512) / 1024 = 155.
  for (int i = 0; i < 3; ++i)
    rgb[i] = static_cast<std::uint8_t>((kRamp[stop][i] * (span - f) + kRamp[stop + 1][i] * f) / span);
}

}  // namespace

// One walk over the cells counts uses by MiniPic place and gathers the scores; a second, over the
// places, finds the most used. The figures also stay 0 when the table of counts cannot be
// allocated.
PlacementSummary summarizePlacement(const CompositionRun& run) {
  PlacementSummary summary;
  if (!hasCellRecord(run)) return summary;
  const std::size_t cells = static_cast<std::size_t>(run.cellsAcross) * static_cast<std::size_t>(run.cellsDown);
  AlignedArray<std::int64_t> uses = alignedArray<std::int64_t>(static_cast<std::size_t>(run.miniPicCount) + 1);
  if (uses == nullptr) return summary;
  std::fill(uses.get(), uses.get() + run.miniPicCount, 0);
  summary.cells = static_cast<std::int64_t>(cells);
  double total = 0;
  for (std::size_t c = 0; c < cells; ++c) {
    const CellPlacement& cell = run.cellRecord[c];
    // A negative place marks a cell without a MiniPic; its score must stay out of the mean and the
    // worst.
    if (cell.miniPic < 0) {
      ++summary.unreached;
      continue;
    }
    total += cell.score;
    summary.worstScore = std::max(summary.worstScore, cell.score);
    if (uses[cell.miniPic]++ == 0) ++summary.distinct;
  }
  const std::int64_t reached = summary.cells - summary.unreached;
  summary.meanScore = reached > 0 ? total / static_cast<double>(reached) : 0;
  // Strictly greater, so a tie keeps the earlier place, and mostUsed stays null when no cell was
  // reached.
  for (std::int32_t p = 0; p < run.miniPicCount; ++p)
    if (uses[p] > summary.mostUses) {
      summary.mostUses = uses[p];
      summary.mostUsed = run.miniPicsInOrder[p];
    }
  return summary;
}

OwnedPicture makeScoreHeatMap(const CompositionRun& run) {
  if (!hasCellRecord(run)) return nullptr;
  const std::int32_t longer = std::max(run.cellsAcross, run.cellsDown);
  // 100 cells give 10 pixels each; 10 cells give 102, cut to 32; 2000 cells give 0, raised to 1.
  const std::int32_t scale = std::clamp<std::int32_t>(1024 / longer, 1, 32);
  // Multiplied in 64 bits, so the size is checked before it is narrowed for newPicture.
  const std::int64_t width = std::int64_t{run.cellsAcross} * scale, height = std::int64_t{run.cellsDown} * scale;
  if (width > kMaxPictureDimension || height > kMaxPictureDimension) return nullptr;
  OwnedPicture picture(newPicture(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)));
  if (picture == nullptr) return nullptr;
  const std::int32_t worst = summarizePlacement(run).worstScore;
  for (std::int32_t cy = 0; cy < run.cellsDown; ++cy)
    for (std::int32_t cx = 0; cx < run.cellsAcross; ++cx) {
      const CellPlacement& cell = run.cellRecord[static_cast<std::size_t>(cy) * run.cellsAcross + cx];
      std::uint8_t rgb[3] = {kUnreached[0], kUnreached[1], kUnreached[2]};
      // Widened first, since a score of 524288 or more times 4096 overflows 32 bits. A score of
      // 300 against a worst of 1200 gives t = 1024, the second stop. A worst of 0 would divide by
      // zero, so those cells take the ramp's start.
      if (cell.miniPic >= 0) rampColour(worst > 0 ? std::int64_t{cell.score} * 4096 / worst : 0, rgb);
      for (std::int32_t y = 0; y < scale; ++y) {
        std::uint8_t* p =
            picture->pixels + ((static_cast<std::size_t>(cy) * scale + y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(cx) * scale) *
                                  4;
        for (std::int32_t x = 0; x < scale; ++x, p += 4) {
          // Pixels are stored blue, green, red, so the ramp's order is reversed here.
          p[0] = rgb[2];
          p[1] = rgb[1];
          p[2] = rgb[0];
          p[3] = 0;
        }
      }
    }
  return picture;
}

bool writeScoreReport(const CompositionRun& run, const char* path) {
  // The report is a PNG picture whatever else the name could be saved as.
  const CodecRow* row = findCodec(path);
  // The encoder itself is compared, so the codec table alone decides which names count as PNG,
  // before any map is made.
  if (row == nullptr || row->encoder != newPngEncoder) return false;
  const OwnedPicture heatMap = makeScoreHeatMap(run);
  if (heatMap == nullptr) return false;
  // Saved as the mosaic is: durably, in place of an older file only once it is whole.
  return savePicture(heatMap.get(), path) == SaveResult::Written;
}
