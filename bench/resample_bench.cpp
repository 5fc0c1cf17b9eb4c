// The resampler on a photo-sized picture, as the importer and the composition setup call it.
#include <benchmark/benchmark.h>

#include "bench/bench_pictures.h"
#include "imagefile/pixel_image.h"
#include "resample/resample.h"

namespace {

void resampleCase(benchmark::State& state, int width, int height, int filter) {
  PixelImage* photo = makeStructuredPicture(1600, 1200, 3);
  if (photo == nullptr) {
    state.SkipWithError("no input picture could be made");
    return;
  }
  for (auto _ : state) {
    PixelImage* out = resamplePicture(photo, width, height, filter, AspectFill);
    if (out == nullptr) {
      state.SkipWithError("the resampler refused its input");
      break;
    }
    benchmark::DoNotOptimize(out->pixels);
    freePicture(out);
  }
  state.SetItemsProcessed(state.iterations() * 1600 * 1200);
  freePicture(photo);
}

// The largest of a MiniPic's reduced copies.
void BM_BoxAverageTo64(benchmark::State& state) { resampleCase(state, 64, 64, BoxAverage); }
// A mosaic's starting picture, larger than the target, and its quarter-size copy.
void BM_AreaBilinearUp(benchmark::State& state) { resampleCase(state, 2048, 1536, AreaBilinear); }
void BM_AreaBilinearDown(benchmark::State& state) { resampleCase(state, 512, 384, AreaBilinear); }
void BM_NearestSample(benchmark::State& state) { resampleCase(state, 800, 600, NearestSample); }

}  // namespace

BENCHMARK(BM_BoxAverageTo64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AreaBilinearUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AreaBilinearDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestSample)->Unit(benchmark::kMillisecond);
