// The resampler on a photo-sized picture, as the importer and the composition setup call it.
#include <benchmark/benchmark.h>

#include "common/thread_settings.h"
#include "common/worker_pool.h"
#include "imagefile/pixel_image.h"
#include "resample/resample.h"
#include "tests/builders/picture_builders.h"

namespace {

// Every hardware thread (or QUILTORA_THREADS) shares a large output's rows.
WorkerPool& benchPool() {
  static WorkerPool pool(availableThreads());
  return pool;
}

void resampleCase(benchmark::State& state, int width, int height, ResampleFilter filter, int sourceWidth = 1600,
                  int sourceHeight = 1200) {
  PixelImage* photo = makeStructuredPicture(sourceWidth, sourceHeight, 3);
  if (photo == nullptr) {
    state.SkipWithError("no input picture could be made");
    return;
  }
  for (auto _ : state) {
    PixelImage* out = resamplePicture(photo, width, height, filter, ResampleAspect::Fill, &benchPool());
    if (out == nullptr) {
      state.SkipWithError("the resampler refused its input");
      break;
    }
    benchmark::DoNotOptimize(out->pixels);
    freePicture(out);
  }
  state.SetItemsProcessed(state.iterations() * sourceWidth * sourceHeight);
  freePicture(photo);
}

// The largest of a MiniPic's reduced copies.
void BM_BoxAverageTo64(benchmark::State& state) { resampleCase(state, 64, 64, ResampleFilter::BoxAverage); }
// A mosaic's starting picture, larger than the target, and its quarter-size copy.
void BM_AreaBilinearUp(benchmark::State& state) { resampleCase(state, 2048, 1536, ResampleFilter::AreaBilinear); }
void BM_AreaBilinearDown(benchmark::State& state) { resampleCase(state, 512, 384, ResampleFilter::AreaBilinear); }
// A 640 x 480 target at the default Picture Scale of 3, and its quarter-size copy.
void BM_AreaBilinearTargetTimes3(benchmark::State& state) {
  resampleCase(state, 1920, 1440, ResampleFilter::AreaBilinear, 640, 480);
}
void BM_AreaBilinearTargetQuarter(benchmark::State& state) {
  resampleCase(state, 480, 360, ResampleFilter::AreaBilinear, 640, 480);
}
// The five levels of a MiniPic from a 1024 x 768 photo.
void BM_BoxAverageLevels(benchmark::State& state) {
  PixelImage* photo = makeStructuredPicture(1024, 768, 4);
  if (photo == nullptr) {
    state.SkipWithError("no input picture could be made");
    return;
  }
  for (auto _ : state) {
    for (int level = 0, width = 64, height = 48; level < 5; ++level, width /= 2, height /= 2) {
      PixelImage* out = resamplePicture(photo, width, height, ResampleFilter::BoxAverage, ResampleAspect::Fill);
      benchmark::DoNotOptimize(out);
      freePicture(out);
    }
  }
  state.SetItemsProcessed(state.iterations());
  freePicture(photo);
}
void BM_NearestSample(benchmark::State& state) { resampleCase(state, 800, 600, ResampleFilter::NearestSample); }

}  // namespace

BENCHMARK(BM_BoxAverageTo64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AreaBilinearUp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AreaBilinearDown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AreaBilinearTargetTimes3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AreaBilinearTargetQuarter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoxAverageLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestSample)->Unit(benchmark::kMillisecond);
