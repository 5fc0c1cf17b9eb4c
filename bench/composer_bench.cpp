// The composer's kernels on quick-info and tile sizes a run uses: the two comparators and
// the cell scorers that stand in for them in a step, the four adjustments' preparation and
// application, and the hue shift of one pixel. Where there is a vector path, it is measured
// beside the plain one (the "scalar" and "vector" arguments); items are pixels.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/builders/picture_builders.h"
#include "composer/cell_scoring.h"
#include "composer/composition_settings.h"
#include "composer/tile_adjustments.h"
#include "composer/tile_comparators.h"
#include "imagefile/pixel_image.h"

namespace {

// Quick-info of the three tile sizes, portrait: width x height.
constexpr int kQuickSizes[][2] = {{3, 4}, {6, 8}, {12, 16}};

// A cell's worth of candidate pixels cut from a structured picture, so that colours vary
// as a photo's do.
std::vector<std::uint8_t> candidatePixels(std::size_t count, unsigned seed) {
  std::vector<std::uint8_t> pixels(count * 4);
  PixelImage* source = makeStructuredPicture(64, 64, seed);
  if (source != nullptr) {
    for (std::size_t i = 0; i < count; ++i)
      std::memcpy(&pixels[i * 4], source->pixels + (i * 37 % (64 * 64)) * 4, 4);
    freePicture(source);
  }
  return pixels;
}

// A target whose cells are w x h quick pixels, eight by eight cells.
struct Target {
  explicit Target(int w, int h) : picture(makeStructuredPicture(8 * w, 8 * h, 77)) {}
  ~Target() { freePicture(picture); }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  PixelImage* picture;
};

// [SECTION] comparators and cell scorers

void comparatorCase(benchmark::State& state, TileComparator comparator) {
  const int w = kQuickSizes[state.range(0)][0], h = kQuickSizes[state.range(0)][1];
  Target target(w, h);
  if (target.picture == nullptr) {
    state.SkipWithError("no target picture could be made");
    return;
  }
  const std::vector<std::uint8_t> candidate = candidatePixels(static_cast<std::size_t>(w) * h, 5);
  int cell = 0;
  for (auto _ : state) {
    const int x = (cell % 8) * w, y = (cell / 8 % 8) * h;
    benchmark::DoNotOptimize(comparator(candidate.data(), target.picture, x, y, w, h));
    ++cell;
  }
  state.SetItemsProcessed(state.iterations() * w * h);
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}

void BM_CompareFast(benchmark::State& state) { comparatorCase(state, compareFast); }
void BM_CompareAccurate(benchmark::State& state) { comparatorCase(state, compareAccurate); }

// A step's form of a comparator: one candidate against one cell's table entry, plain and
// mirrored at once (so items count both scores' pixels). range(1): 0 scalar, 1 vector.
void cellScorerCase(benchmark::State& state, ComparatorKind kind) {
  const int w = kQuickSizes[state.range(0)][0], h = kQuickSizes[state.range(0)][1];
  const CellScorer scorer = state.range(1) == 0 ? scoreCellScalar : vectorCellScorer();
  if (scorer == nullptr) {
    state.SkipWithError("no vector scorer on this processor");
    return;
  }
  Target target(w, h);
  std::size_t words = 0;
  if (target.picture == nullptr || !cellTableWords(64, w, h, &words)) {
    state.SkipWithError("no target picture could be made");
    return;
  }
  std::vector<std::uint32_t> table(words);
  fillCellTable(target.picture, 0, 8, 8, w, h, table.data());
  const std::vector<std::uint8_t> candidate = candidatePixels(static_cast<std::size_t>(w) * h, 5);
  std::size_t cell = 0;
  for (auto _ : state) {
    const CellTarget plain = cellTarget(table.data(), cell % 64, w, h, false);
    const CellTarget mirrored = cellTarget(table.data(), cell % 64, w, h, true);
    std::int32_t score, again;
    scorer(kind, candidate.data(), plain, &mirrored, &score, &again);
    benchmark::DoNotOptimize(score);
    benchmark::DoNotOptimize(again);
    ++cell;
  }
  state.SetItemsProcessed(state.iterations() * 2 * w * h);
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + (state.range(1) ? " vector" : " scalar"));
}

void BM_CellScorerFast(benchmark::State& state) { cellScorerCase(state, ComparatorKind::Fast); }
void BM_CellScorerAccurate(benchmark::State& state) { cellScorerCase(state, ComparatorKind::Accurate); }

// [SECTION] adjustments

// Averages of MiniPics and cells for which every mode applies in one direction or the other.
struct AveragePair {
  float tile[3];
  float cell[3];
};
const AveragePair kPairs[] = {
    {{120.5f, 80.25f, 60.0f}, {90.0f, 70.5f, 100.75f}},
    {{40.0f, 60.0f, 200.0f}, {180.25f, 90.0f, 30.5f}},
    {{200.0f, 190.0f, 20.0f}, {210.0f, 230.5f, 220.0f}},
    {{10.5f, 150.0f, 90.0f}, {60.0f, 20.0f, 40.25f}},
};

void BM_PrepareAdjustment(benchmark::State& state) {
  const auto mode = static_cast<AdjustmentMode>(state.range(0));
  CompositionSettings settings = initialCompositionSettings();
  std::size_t i = 0;
  for (auto _ : state) {
    const AveragePair& pair = kPairs[i++ % 4];
    AdjustmentParams params;
    benchmark::DoNotOptimize(prepareAdjustment(mode, pair.tile, pair.cell, settings, &params));
    benchmark::DoNotOptimize(params);
  }
  state.SetItemsProcessed(state.iterations());
}

// Parameters that change every channel: a fade of 0.7, a tint of 1.3, 0.8 and 1.1, a turn
// of 0.4 towards a coloured cell.
AdjustmentParams benchParams(AdjustmentMode mode) {
  AdjustmentParams params;
  if (mode == AdjustmentMode::MultiplicativeTint) {
    params.multiplier[0] = 333;
    params.multiplier[1] = 204;
    params.multiplier[2] = 282;
  } else {
    params.multiplier[0] = 179;
  }
  params.cellInfo = toHueInfo(180.0f, 90.0f, 40.0f);
  params.hueChange = 0.4f;
  return params;
}

// range(0): mode; range(1): pixels (12, 48, 192 quick-info; 3072 a Large tile); range(2): 0
// scalar, 1 vector. Every pass starts again from the same pixels, as a step does.
void BM_ApplyAdjustment(benchmark::State& state) {
  const auto mode = static_cast<AdjustmentMode>(state.range(0));
  const auto count = static_cast<std::size_t>(state.range(1));
  const AdjustmentKernels* vector = vectorAdjustmentKernels();
  if (state.range(2) == 1 && vector == nullptr) {
    state.SkipWithError("no vector adjustments on this processor");
    return;
  }
  const auto apply = state.range(2) == 0 ? applyAdjustmentScalar : vector->apply;
  const AdjustmentParams params = benchParams(mode);
  const std::vector<std::uint8_t> pristine = candidatePixels(count, 9);
  std::vector<std::uint8_t> working(pristine.size());
  for (auto _ : state) {
    std::memcpy(working.data(), pristine.data(), pristine.size());
    apply(mode, params, working.data(), count);
    benchmark::DoNotOptimize(working.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
  static const char* const names[] = {"fade to black", "fade to white", "tint", "hue shift"};
  state.SetLabel(std::string(names[state.range(0)]) + (state.range(2) ? " vector" : " scalar"));
}

// The step's hue shift of a quick-info whose own hues are known. range(0): pixels; range(1):
// 0 scalar, 1 vector.
void BM_ShiftKnownPixelHues(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const AdjustmentKernels* vector = vectorAdjustmentKernels();
  if (state.range(1) == 1 && vector == nullptr) {
    state.SkipWithError("no vector adjustments on this processor");
    return;
  }
  const auto shift = state.range(1) == 0 ? shiftKnownPixelHuesScalar : vector->shiftKnownHues;
  const AdjustmentParams params = benchParams(AdjustmentMode::HueShift);
  const std::vector<std::uint8_t> pristine = candidatePixels(count, 9);
  std::vector<HueInfo> own(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = &pristine[i * 4];
    if (p[0] != p[1] || p[1] != p[2])
      own[i] = toHueInfo(static_cast<float>(p[2]), static_cast<float>(p[1]), static_cast<float>(p[0]));
  }
  std::vector<std::uint8_t> working(pristine.size());
  for (auto _ : state) {
    std::memcpy(working.data(), pristine.data(), pristine.size());
    shift(working.data(), own.data(), count, params.cellInfo, params.hueChange);
    benchmark::DoNotOptimize(working.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
  state.SetLabel(state.range(1) ? "vector" : "scalar");
}

void BM_ShiftPixelHue(benchmark::State& state) {
  const AdjustmentParams params = benchParams(AdjustmentMode::HueShift);
  const std::vector<std::uint8_t> pristine = candidatePixels(64, 9);
  std::size_t i = 0;
  for (auto _ : state) {
    std::uint8_t pixel[4];
    std::memcpy(pixel, &pristine[(i++ % 64) * 4], 4);
    shiftPixelHue(pixel, params.cellInfo, params.hueChange);
    benchmark::DoNotOptimize(pixel);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_CompareFast)->DenseRange(0, 2);
BENCHMARK(BM_CompareAccurate)->DenseRange(0, 2);
BENCHMARK(BM_CellScorerFast)->ArgsProduct({{0, 1, 2}, {0, 1}});
BENCHMARK(BM_CellScorerAccurate)->ArgsProduct({{0, 1, 2}, {0, 1}});
BENCHMARK(BM_PrepareAdjustment)->DenseRange(0, kAdjustmentModeCount - 1);
BENCHMARK(BM_ApplyAdjustment)->ArgsProduct({{0, 1, 2, 3},
                                            {12, 48, 192, 3072},
                                            {0, 1}});
BENCHMARK(BM_ShiftKnownPixelHues)->ArgsProduct({{12, 48, 192}, {0, 1}});
BENCHMARK(BM_ShiftPixelHue);
