// Writes a database of COUNT generated photos to the file of DB (the input of the
// library-size series, bench/library_series.sh): each MiniPic's levels are resampled from a
// structured picture of its own, as an import would, and 45 in every 100 are portrait, as
// in a photo library. The file is the same bytes on every run; the records are made on
// every core.
//
// make_library DB COUNT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_inputs.h"
#include "common/aligned_buffer.h"
#include "common/thread_settings.h"
#include "common/worker_pool.h"
#include "database/database_file.h"
#include "database/minipic.h"
#include "imagefile/pixel_image.h"

namespace {

// Photo i: portrait for 45 of every 100, a picture of about 100 x 130 of its own.
MiniPic* makePhoto(int i) {
  const bool portrait = (static_cast<unsigned>(i) * 37u) % 100u < 45u;
  return structuredMiniPic(i, !portrait, "photo%05d.jpg");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: make_library DB COUNT\n");
    return 2;
  }
  const int count = std::atoi(argv[2]);
  setAllocationHooks(alignedAllocate, alignedRelease);
  std::vector<MiniPic*> made(static_cast<std::size_t>(count), nullptr);
  WorkerPool pool(availableThreads());
  pool.runRanges(made.size(), pool.threads(), [&](int, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) made[i] = makePhoto(static_cast<int>(i));
  });
  MiniPicDatabase database(argv[1]);
  bool complete = true;
  for (MiniPic* miniPic : made) {
    if (miniPic == nullptr) complete = false;
    else linkAtHead(database, miniPic);
  }
  if (!complete || !saveDatabase(database)) {
    std::fprintf(stderr, "make_library: %s could not be made\n", argv[1]);
    return 1;
  }
  return 0;
}
