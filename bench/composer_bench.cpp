// The composer's kernels on quick-info and tile sizes a run uses: the two comparators and
// the cell scorers that stand in for them in a step, whole offers against a chunk of cells
// on each path (items are cell and MiniPic pairs), the four adjustments' preparation and
// application, and the hue shift of one pixel. Where there are vector paths, they are
// measured beside the plain one ("scalar", "avx2", "avx512"); items are pixels but where
// said.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "composer/cell_scoring.h"
#include "composer/composition_settings.h"
#include "composer/tile_adjustments.h"
#include "composer/tile_comparators.h"
#include "imagefile/pixel_image.h"
#include "tests/builders/offer_jobs.h"
#include "tests/builders/picture_builders.h"

namespace {

// Quick-info of the three tile sizes, portrait: width x height.
constexpr int kQuickSizes[][2] = {{3, 4}, {6, 8}, {12, 16}};

// A cell's worth of candidate pixels cut from a structured picture, so that colours vary
// as a photo's do.
std::vector<std::uint8_t> candidatePixels(std::size_t count, unsigned seed) {
  std::vector<std::uint8_t> pixels(count * 4);
  PixelImage* source = makeStructuredPicture(64, 64, seed);
  if (source != nullptr) {
    for (std::size_t i = 0; i < count; ++i) std::memcpy(&pixels[i * 4], source->pixels + (i * 37 % (64 * 64)) * 4, 4);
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

// A whole offer, every mode plain and mirrored, against 512 cells of a pass (a chunk of a
// Small run), as a step scores it. range(0): quick-info size; range(1): 0 plain by cell,
// 1 AVX2 by cell, 2 AVX-512 lanes. Items are cell and MiniPic pairs.
void offerScorerCase(benchmark::State& state, ComparatorKind kind) {
  const int w = kQuickSizes[state.range(0)][0], h = kQuickSizes[state.range(0)][1];
  const int path = static_cast<int>(state.range(1));
  if ((path == 1 && vectorCellScorer() == nullptr) || (path == 2 && avx512OfferScorer() == nullptr)) {
    state.SkipWithError("no such vector path on this processor");
    return;
  }
  constexpr std::int32_t kAcross = 32, kRows = 16;
  constexpr std::size_t kCells = kAcross * kRows;
  PixelImage* picture = makeStructuredPicture(kAcross * w, kRows * h, 77);
  std::size_t words = 0;
  if (picture == nullptr ||
      !(path == 2 ? laneTableWords(kCells, w, h, &words) : cellTableWords(kCells, w, h, &words))) {
    freePicture(picture);
    state.SkipWithError("no target picture could be made");
    return;
  }
  std::vector<std::uint32_t> table(words);
  if (path == 2) fillLaneTable(picture, 0, kRows, kAcross, w, h, table.data());
  else fillCellTable(picture, 0, kRows, kAcross, w, h, table.data());
  // The cells' averages: each cell's own mean colour, as a run works them out.
  std::vector<float> averages(kCells * 3);
  for (std::size_t j = 0; j < kCells; ++j) {
    double sums[3] = {0, 0, 0};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = picture->pixels + ((j / kAcross * h + y) * picture->width + j % kAcross * w + x) * 4;
        for (int c = 0; c < 3; ++c) sums[c] += p[2 - c];
      }
    for (int c = 0; c < 3; ++c) averages[j * 3 + c] = static_cast<float>(sums[c] / (w * h));
  }
  freePicture(picture);
  PassCellTermsBlock terms;
  if (!makePassCellTerms(averages.data(), kCells, &terms)) {
    state.SkipWithError("no memory for the terms");
    return;
  }
  const std::vector<std::uint8_t> quick = candidatePixels(static_cast<std::size_t>(w) * h, 5);
  std::vector<HueInfo> quickHues(static_cast<std::size_t>(w) * h);
  pixelHueInfosScalar(quick.data(), quickHues.size(), quickHues.data());
  const float tileAverage[3] = {120.5f, 80.25f, 60.0f};
  OfferScores scores(kCells);
  // The initial settings: every mode, mirrored.
  const OfferJob job = offerJob(kind, initialCompositionSettings(), {w, h, quick.data(), quickHues.data(), tileAverage},
                                table.data(), terms.terms, 0, kCells, &scores);
  const CellScorer byCell = path == 0 ? scoreCellScalar : vectorCellScorer();
  const AdjustmentKernels& kernels = adjustmentKernelsFor(path == 0 ? VectorPath::Plain : VectorPath::Avx2);
  for (auto _ : state) {
    if (path == 2) avx512OfferScorer()(job);
    else scoreOfferByCell(job, byCell, kernels);
    benchmark::DoNotOptimize(scores.scores.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCells));
  static const char* const names[] = {" scalar", " avx2", " avx512"};
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + names[path]);
}

void BM_OfferScorerFast(benchmark::State& state) { offerScorerCase(state, ComparatorKind::Fast); }
void BM_OfferScorerAccurate(benchmark::State& state) { offerScorerCase(state, ComparatorKind::Accurate); }

// The adjustment kernels of a path: range 0 scalar, 1 AVX2, 2 AVX-512; null when missing.
const AdjustmentKernels* kernelsOf(std::int64_t path) {
  if (path == 0) return &adjustmentKernelsFor(VectorPath::Plain);
  return path == 1 ? vectorAdjustmentKernels() : avx512AdjustmentKernels();
}
const char* kernelName(std::int64_t path) { return path == 0 ? "scalar" : path == 1 ? "avx2" : "avx512"; }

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
// scalar, 1 AVX2, 2 AVX-512. Every pass starts again from the same pixels, as a step does.
void BM_ApplyAdjustment(benchmark::State& state) {
  const auto mode = static_cast<AdjustmentMode>(state.range(0));
  const auto count = static_cast<std::size_t>(state.range(1));
  const AdjustmentKernels* kernels = kernelsOf(state.range(2));
  if (kernels == nullptr) {
    state.SkipWithError("no such vector adjustments on this processor");
    return;
  }
  const auto apply = kernels->apply;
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
  state.SetLabel(std::string(names[state.range(0)]) + " " + kernelName(state.range(2)));
}

// The hue shift of pixels whose own hues are known (a quick-info, a tile being painted).
// range(0): pixels; range(1): 0 scalar, 1 AVX2, 2 AVX-512.
void BM_ShiftKnownPixelHues(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const AdjustmentKernels* kernels = kernelsOf(state.range(1));
  if (kernels == nullptr) {
    state.SkipWithError("no such vector adjustments on this processor");
    return;
  }
  const auto shift = kernels->shiftKnownHues;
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
  state.SetLabel(kernelName(state.range(1)));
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
BENCHMARK(BM_OfferScorerFast)->ArgsProduct({{0, 1, 2}, {0, 1, 2}});
BENCHMARK(BM_OfferScorerAccurate)->ArgsProduct({{0, 1, 2}, {0, 1, 2}});
BENCHMARK(BM_PrepareAdjustment)->DenseRange(0, kAdjustmentModeCount - 1);
BENCHMARK(BM_ApplyAdjustment)->ArgsProduct({{0, 1, 2, 3}, {12, 48, 192, 3072}, {0, 1, 2}});
BENCHMARK(BM_ShiftKnownPixelHues)->ArgsProduct({{12, 48, 192}, {0, 1, 2}});
BENCHMARK(BM_ShiftPixelHue);
