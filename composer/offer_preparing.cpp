// Making the offer of one MiniPic to the cells of a pass: what every scoring of it reads,
// worked out once. Shared by the composition step and the best placement's scoring.
#include <cstring>

#include "composer/cell_scoring.h"
#include "composer/offer.h"

// The last pass may be shorter: with 10 cell rows at 4 per pass, pass 2 runs from row 8 to 12, cut
// to 10, so 2 rows count. passIndex must lie below the pass count, or the difference turns
// negative and wraps to a huge size.
std::size_t passCellCount(const CompositionRun& run, std::int32_t passIndex) {
  const std::int32_t firstRow = passIndex * run.rowsPerPass;
  std::int32_t endRow = firstRow + run.rowsPerPass;
  if (endRow > run.cellsDown) endRow = run.cellsDown;
  return static_cast<std::size_t>(endRow - firstRow) * static_cast<std::size_t>(run.cellsAcross);
}

// The offer only points into buffers, quickHueInfo and run, so all three must outlive it and the
// buffers must not be refilled while it is being scored.
void prepareOffer(const CompositionRun& run, const MiniPic& miniPic, std::int32_t miniPicIndex,
                  std::int32_t passIndex, const StepBuffers& buffers, HueInfo* quickHueInfo,
                  Offer* offer) {
  offer->run = &run;
  offer->miniPicIndex = miniPicIndex;
  offer->quickWidth = run.tileWidth / 4;
  offer->quickHeight = run.tileHeight / 4;
  offer->quickPixels = static_cast<std::size_t>(offer->quickWidth) * offer->quickHeight;
  offer->firstRow = passIndex * run.rowsPerPass;
  const std::size_t tileBytes = static_cast<std::size_t>(run.tileWidth) * run.tileHeight * 4;
  std::memcpy(buffers.pristineTile, levelPixels(miniPic, run.tileLevel), tileBytes);
  std::memcpy(buffers.pristineQuick, levelPixels(miniPic, run.quickLevel), offer->quickPixels * 4);
  offer->pristineQuick = buffers.pristineQuick;
  // Grey pixels, with three equal channels, get no entry, so a reader must test for grey before
  // using one. Bytes lie blue, green, red, hence the reversed order in the call.
  for (std::size_t i = 0; i < offer->quickPixels && i < kMaxQuickPixels; ++i) {
    const std::uint8_t* pixel = buffers.pristineQuick + i * 4;
    if (pixel[0] != pixel[1] || pixel[1] != pixel[2])
      quickHueInfo[i] = toHueInfo(static_cast<float>(pixel[2]), static_cast<float>(pixel[1]),
                                  static_cast<float>(pixel[0]));
  }
  offer->quickHueInfo = quickHueInfo;

  // One over the quick pixel count: a 64 by 48 tile has 16 * 12 = 192 of them, and 16 / 3072 is 1
  // / 192. Each pixel is scaled before it is added; summing first, as fillCellAverages does, could
  // round differently.
  const float q = static_cast<float>(16.0 / (run.tileWidth * run.tileHeight));
  double red = 0, green = 0, blue = 0;
  const std::uint8_t* p = buffers.pristineQuick;
  for (std::size_t i = 0; i < offer->quickPixels; ++i, p += 4) {
    red += p[2] * static_cast<double>(q);
    green += p[1] * static_cast<double>(q);
    blue += p[0] * static_cast<double>(q);
  }
  offer->tileAverage[0] = static_cast<float>(red);
  offer->tileAverage[1] = static_cast<float>(green);
  offer->tileAverage[2] = static_cast<float>(blue);
}
