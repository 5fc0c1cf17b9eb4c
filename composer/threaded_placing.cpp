// The pass is cut into chunks of cells, dealt round-robin to bands 1 to n - 1, which score
// their chunks in order, while band 0 (the calling thread) places chunk after chunk in cell
// order as each is scored, so that the one-thread placing overlaps the scoring. A chunk
// that nobody has begun when band 0 reaches it, band 0 scores itself: the first chunks
// while the pool wakes up, and every chunk of a band that found no free thread (it then
// runs after band 0). Who scores a chunk does not change its scores; the draws and the
// painting stay in cell order on the calling thread.
#include "composer/threaded_placing.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "common/worker_pool.h"
#include "composer/cell_placing.h"

namespace {

constexpr int kChunksPerBand = 4;
constexpr std::size_t kMaxChunks = 256 * kChunksPerBand;  // enough for 256 threads

enum class ChunkState : std::uint8_t { Free, Begun, Scored };

}  // namespace

void scoreAndPlacePass(CompositionRun& run, const Offer& offer, std::size_t passCells,
                       const StepBuffers& buffers, const PassScorer& score, WorkerPool& pool,
                       PlacedCells& placed) {
  const int threads = pool.threads();
  const std::size_t share = std::min(static_cast<std::size_t>(threads) * kChunksPerBand, kMaxChunks);
  const std::size_t chunkCells = (passCells + share - 1) / share;
  const std::size_t chunks = (passCells + chunkCells - 1) / chunkCells;  // at most share
  std::array<std::atomic<ChunkState>, kMaxChunks> state;
  for (std::size_t c = 0; c < chunks; ++c) state[c].store(ChunkState::Free, std::memory_order_relaxed);
  auto claim = [&](std::size_t c) {
    ChunkState expected = ChunkState::Free;
    return state[c].compare_exchange_strong(expected, ChunkState::Begun, std::memory_order_acq_rel);
  };
  auto scoreChunk = [&](std::size_t c) {
    score(c * chunkCells, std::min(passCells, (c + 1) * chunkCells));
    state[c].store(ChunkState::Scored, std::memory_order_release);  // publishes the chunk's scores
  };
  pool.runBands(threads, [&](int band) {
    if (band != 0) {
      for (std::size_t c = static_cast<std::size_t>(band - 1); c < chunks; c += static_cast<std::size_t>(threads - 1))
        if (claim(c)) scoreChunk(c);
      return;
    }
    for (std::size_t c = 0; c < chunks; ++c) {
      if (claim(c)) scoreChunk(c);
      else
        while (state[c].load(std::memory_order_acquire) != ChunkState::Scored) std::this_thread::yield();
      placeCells(run, offer, c * chunkCells, std::min(passCells, (c + 1) * chunkCells), buffers, placed);
    }
  });
}

