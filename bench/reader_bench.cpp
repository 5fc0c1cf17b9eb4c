// Decoding a photo-sized file from memory, one benchmark per reader.
#include <benchmark/benchmark.h>

#include <vector>

#include "imagefile/codecs.h"
#include "imagefile/pixel_image.h"
#include "tests/builders/picture_builders.h"

namespace {

// The caller encodes the file before the timed loop, so each pass measures only decoding from
// memory and releasing the pixels.
void decodeCase(benchmark::State& state, PictureReader reader, const std::vector<std::uint8_t>& file) {
  if (file.empty()) {
    state.SkipWithError("no input file could be made");
    return;
  }
  for (auto _ : state) {
    PixelImage picture;
    if (!reader(file.data(), file.size(), &picture)) {
      state.SkipWithError("the reader refused its input");
      break;
    }
    benchmark::DoNotOptimize(picture.pixels);
    // Only the pixel buffer is on the heap; without this release every pass would leak a whole
    // decoded picture.
    hookRelease(picture.pixels);
  }
  // The rate counts bytes of the encoded file, not of the decoded pixels.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}

void BM_ReadBmp24(benchmark::State& state) {
  PixelImage* photo = makeStructuredPicture(1600, 1200, 2);
  const std::vector<std::uint8_t> file = bmpFileBytes(photo);
  freePicture(photo);
  decodeCase(state, readBmp, file);
}

}  // namespace

BENCHMARK(BM_ReadBmp24)->Unit(benchmark::kMillisecond);
