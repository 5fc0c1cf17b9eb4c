// Each offer of the pass is cut into chunks of cells, and chunk after chunk of offer after
// offer is handed out in order by one ticket counter to the pool's threads, as far as the
// look-ahead lets them: the offers' buffers form a ring of lookAhead + 1, and an offer's
// buffers take the next offer only once it has been placed. The calling thread places the
// offers one by one, chunk by chunk in cell order, scoring itself a chunk nobody has begun
// (all of them without a pool) and waiting for one begun elsewhere.
//
// Nobody spins: a thread with no ticket ready sleeps on a semaphore of its own, and the
// placing thread wakes each sleeper on its own when it frees buffers; the placing thread
// sleeps on its own semaphore for a chunk begun elsewhere, released by the thread that
// finishes it. Each hand-over is an atomic exchange, so a wake-up is neither lost nor
// given twice.
//
// Early rejection: the placing thread keeps, for every cell of the pass, the score from
// which the rule turns a candidate away without a draw (rejection_bound.h) and runs the
// rule only for candidates below it. It keeps the bounds itself, in step with the best
// scores, because a best score may also rise (a worse candidate let in at random): bounds
// seen by another thread could be out of date either way.
#include "composer/threaded_placing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <semaphore>
#include <vector>

#include "common/worker_pool.h"
#include "composer/cell_placing.h"
#include "composer/pass_scoring.h"
#include "composer/rejection_bound.h"

namespace {

// Quick-info pixels a chunk of an offer covers (about 40 microseconds of scoring on one
// core): 512 Small, 128 Normal or 32 Large cells, each a multiple of every scorer's grain.
constexpr std::size_t kChunkPixels = 6144;
static_assert(kChunkPixels / 192 % 16 == 0, "a Large tile's chunk cuts a lane table's group");

// A chunk's state word: the offer it belongs to, shifted left by 2, and its status. The
// offer in the word keeps a thread that took its ticket late from claiming the chunk of a
// later offer in the same buffers.
enum ChunkStatus : std::int64_t { kFree = 0, kBegun = 1, kScored = 2 };
std::int64_t chunkWord(std::int64_t offer, ChunkStatus status) { return offer << 2 | status; }

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The buffers of one offer in the ring.
struct Slot {
  StepBuffers buffers;
  HueInfo quickHues[kMaxQuickPixels];
  Offer offer{};
  std::unique_ptr<std::atomic<std::int64_t>[]> chunks;
};

// One scoring thread of the pool: its semaphore, whether it sleeps on it, and its time.
struct Scorer {
  std::binary_semaphore wake{0};
  std::atomic<bool> asleep{false};
  double seconds = 0;  // read once the thread has been joined
};

}  // namespace

class ScoreAhead {
 public:
  explicit ScoreAhead(CompositionRun& run) : run_(run) {}
  ~ScoreAhead();
  ScoreAhead(const ScoreAhead&) = delete;
  ScoreAhead& operator=(const ScoreAhead&) = delete;

  // Prepares the pass from first and lays out the first offers; false when not even one
  // offer's buffers could be made.
  bool begin(const MiniPic& first);
  // Starts the pool's threads scoring, when it has more than the caller's.
  void startScoring();
  bool offersNext(const MiniPic& miniPic) const {
    return placed_ < offers_.size() && offers_[placed_] == &miniPic;
  }
  bool allPlaced() const { return placed_ == offers_.size(); }
  void placeNext(PlacedCells& placed);

 private:
  Slot& slotOf(std::int64_t offer) { return *slots_[static_cast<std::size_t>(offer) % slots_.size()]; }
  std::size_t chunkEnd(std::size_t chunk) const {
    return std::min(pass_.cells, (chunk + 1) * chunkCells_);
  }
  void layOut(std::int64_t offer);
  void scoreChunk(Slot& slot, std::size_t chunk) {
    scoreOffer(pass_, slot.offer, chunk * chunkCells_, chunkEnd(chunk), slot.buffers);
  }
  void awaitChunk(std::int64_t offer, std::size_t chunk);
  void placeChunk(Slot& slot, std::size_t chunk, bool& tileDirty, PlacedCells& placed);
  void work(Scorer& me);
  void sleep(Scorer& me, std::int64_t ticket);
  void takeTicket(Scorer& me, std::int64_t ticket);
  void wakeSleepers();

  CompositionRun& run_;
  PassScoring pass_;
  std::vector<const MiniPic*> offers_;  // the pass's MiniPics of the run's orientation, from the first
  std::size_t chunkCells_ = 1;
  std::size_t chunkCount_ = 1;          // chunks of an offer
  std::int64_t ticketCount_ = 0;        // offers x chunks
  std::vector<std::unique_ptr<Slot>> slots_;
  AlignedArray<std::int32_t> rejectAt_; // per cell of the pass, with early rejection
  std::size_t placed_ = 0;              // offers placed
  std::size_t cellBase_ = 0;            // the run's index of the pass's first cell

  std::atomic<std::int64_t> nextTicket_{0};    // the next chunk to hand out
  std::atomic<std::int64_t> readyTickets_{0};  // tickets below this are of laid-out offers
  std::atomic<std::int64_t> placerWaitsFor_{-1};  // the ticket the placing thread sleeps on
  std::binary_semaphore placerWake_{0};
  std::atomic<bool> stopping_{false};
  std::vector<std::unique_ptr<Scorer>> scorers_;  // scorer w - 1 is the pool's worker w
  WorkerPool::Background background_;
};

bool ScoreAhead::begin(const MiniPic& first) {
  CompositionRun& run = run_;
  preparePassScoring(run, run.tuning.vectors, &pass_);
  cellBase_ = static_cast<std::size_t>(pass_.firstRow) * static_cast<std::size_t>(run.cellsAcross);
  for (const MiniPic* m = &first; m != nullptr; m = m->next)
    if ((m->landscape != 0) == (run.settings.orientation != 0)) offers_.push_back(m);
  chunkCells_ = std::max<std::size_t>(pass_.cellGrain, kChunkPixels / pass_.quickPixels / pass_.cellGrain * pass_.cellGrain);
  chunkCount_ = (pass_.cells + chunkCells_ - 1) / chunkCells_;
  ticketCount_ = static_cast<std::int64_t>(offers_.size() * chunkCount_);

  const bool pooled = run.pool != nullptr && run.pool->threads() > 1;
  const std::size_t lookAhead =
      pooled ? static_cast<std::size_t>(run.tuning.lookAhead < 0 ? kDefaultLookAhead : run.tuning.lookAhead) : 0;
  const std::size_t wanted = std::min(lookAhead + 1, offers_.size());
  const std::size_t tileBytes = static_cast<std::size_t>(run.tileWidth) * run.tileHeight * 4;
  while (slots_.size() < wanted) {
    auto slot = std::unique_ptr<Slot>(new (std::nothrow) Slot);
    if (slot == nullptr || !makeStepBuffers(tileBytes, pass_.quickPixels * 4, pass_.cells, &slot->buffers)) break;
    slot->chunks.reset(new (std::nothrow) std::atomic<std::int64_t>[chunkCount_]);
    if (slot->chunks == nullptr) break;
    slots_.push_back(std::move(slot));
  }
  // Less memory than the look-ahead asks for only means scoring less far ahead.
  if (slots_.empty()) return false;

  if (run.tuning.earlyRejection) {
    rejectAt_ = alignedArray<std::int32_t>(pass_.cells);
    for (std::size_t j = 0; rejectAt_ != nullptr && j < pass_.cells; ++j)
      rejectAt_[j] = rejectionBound(run.bestScores[cellBase_ + j], run.settings);
  }
  for (std::size_t k = 0; k < slots_.size(); ++k) layOut(static_cast<std::int64_t>(k));
  readyTickets_.store(static_cast<std::int64_t>(slots_.size() * chunkCount_), std::memory_order_seq_cst);
  return true;
}

void ScoreAhead::layOut(std::int64_t offer) {
  Slot& slot = slotOf(offer);
  prepareOffer(pass_, *offers_[static_cast<std::size_t>(offer)], slot.buffers, slot.quickHues, &slot.offer);
  // Published to the scoring threads by the store of readyTickets_ that follows.
  for (std::size_t c = 0; c < chunkCount_; ++c) slot.chunks[c].store(chunkWord(offer, kFree), std::memory_order_release);
}

void ScoreAhead::startScoring() {
  WorkerPool* pool = run_.pool;
  if (pool == nullptr || pool->threads() <= 1 || ticketCount_ == 0) return;
  const int threads = pool->threads();
  for (int w = 1; w < threads; ++w) scorers_.push_back(std::make_unique<Scorer>());
  background_ = pool->startBackground(threads, [this](int worker) { work(*scorers_[static_cast<std::size_t>(worker - 1)]); });
}

ScoreAhead::~ScoreAhead() {
  stopping_.store(true, std::memory_order_seq_cst);
  wakeSleepers();
  background_.join();
  for (const auto& scorer : scorers_) run_.measures.scoringSeconds += scorer->seconds;
}

void ScoreAhead::work(Scorer& me) {
  for (;;) {
    if (stopping_.load(std::memory_order_acquire)) return;
    std::int64_t ticket = nextTicket_.load(std::memory_order_acquire);
    if (ticket >= ticketCount_) return;
    if (ticket >= readyTickets_.load(std::memory_order_seq_cst)) {
      sleep(me, ticket);
      continue;
    }
    if (nextTicket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel)) takeTicket(me, ticket);
  }
}

// Sleeps until the placing thread frees buffers (or stops the pass); returns at once when
// that happened while it lay down.
void ScoreAhead::sleep(Scorer& me, std::int64_t ticket) {
  me.asleep.store(true, std::memory_order_seq_cst);
  if (readyTickets_.load(std::memory_order_seq_cst) > ticket || stopping_.load(std::memory_order_seq_cst)) {
    // Whoever turns asleep back to false first owns the wake-up: if it was not this thread,
    // the release is coming and must be taken.
    if (me.asleep.exchange(false, std::memory_order_seq_cst)) return;
  }
  me.wake.acquire();
}

void ScoreAhead::wakeSleepers() {
  for (const auto& scorer : scorers_)
    if (scorer->asleep.load(std::memory_order_seq_cst) && scorer->asleep.exchange(false, std::memory_order_seq_cst))
      scorer->wake.release();
}

void ScoreAhead::takeTicket(Scorer& me, std::int64_t ticket) {
  const std::int64_t offer = ticket / static_cast<std::int64_t>(chunkCount_);
  const auto chunk = static_cast<std::size_t>(ticket % static_cast<std::int64_t>(chunkCount_));
  Slot& slot = slotOf(offer);
  std::int64_t expected = chunkWord(offer, kFree);
  // The placing thread may have scored it already (and even placed the offer).
  if (!slot.chunks[chunk].compare_exchange_strong(expected, chunkWord(offer, kBegun), std::memory_order_acq_rel))
    return;
  const Clock::time_point start = Clock::now();
  scoreChunk(slot, chunk);
  me.seconds += secondsSince(start);
  // Nothing of the slot is touched after this store: the placing thread may reuse it.
  slot.chunks[chunk].store(chunkWord(offer, kScored), std::memory_order_seq_cst);
  std::int64_t waiting = ticket;
  if (placerWaitsFor_.load(std::memory_order_seq_cst) == ticket &&
      placerWaitsFor_.compare_exchange_strong(waiting, -1, std::memory_order_seq_cst))
    placerWake_.release();
}

void ScoreAhead::awaitChunk(std::int64_t offer, std::size_t chunk) {
  std::atomic<std::int64_t>& state = slotOf(offer).chunks[chunk];
  std::int64_t expected = chunkWord(offer, kFree);
  if (state.compare_exchange_strong(expected, chunkWord(offer, kBegun), std::memory_order_acq_rel)) {
    const Clock::time_point start = Clock::now();
    scoreChunk(slotOf(offer), chunk);
    run_.measures.scoringSeconds += secondsSince(start);
    state.store(chunkWord(offer, kScored), std::memory_order_release);
    return;
  }
  const std::int64_t scored = chunkWord(offer, kScored);
  if (state.load(std::memory_order_acquire) == scored) return;
  const Clock::time_point start = Clock::now();
  const std::int64_t ticket = offer * static_cast<std::int64_t>(chunkCount_) + static_cast<std::int64_t>(chunk);
  placerWaitsFor_.store(ticket, std::memory_order_seq_cst);
  if (state.load(std::memory_order_seq_cst) == scored) {
    // Scored meanwhile: unless the scoring thread already took the wait over (and releases),
    // take it back.
    std::int64_t mine = ticket;
    if (!placerWaitsFor_.compare_exchange_strong(mine, -1, std::memory_order_seq_cst)) placerWake_.acquire();
  } else {
    placerWake_.acquire();
  }
  run_.measures.waitingSeconds += secondsSince(start);
}

void ScoreAhead::placeChunk(Slot& slot, std::size_t chunk, bool& tileDirty, PlacedCells& placed) {
  CompositionRun& run = run_;
  const ModeSwitches& enabled = run.settings.modeEnabled;
  const StepBuffers& buffers = slot.buffers;
  const std::size_t end = chunkEnd(chunk);
  std::int64_t examined = 0;
  if (rejectAt_ == nullptr) {
    for (std::size_t j = chunk * chunkCells_; j < end; ++j)
      for (int m = 0; m < kAdjustmentModeCount; ++m)
        if (enabled[m]) {
          ++examined;
          placeCandidate(run, slot.offer, buffers, j, m, tileDirty, placed);
        }
  } else {
    // 64 cells at a time: which of them the rule may take a candidate in (a loop the
    // compiler makes vector code of), then those one by one.
    for (std::size_t block = chunk * chunkCells_; block < end; block += 64) {
      const std::size_t count = std::min<std::size_t>(64, end - block);
      const std::int32_t* lowest = buffers.lowest + block;
      const std::int32_t* bound = rejectAt_.get() + block;
      std::uint8_t open[64];
      for (std::size_t i = 0; i < count; ++i) open[i] = lowest[i] < bound[i] ? 1 : 0;
      for (std::size_t i = 0; i < count; ++i) {
        if (open[i] == 0) continue;
        const std::size_t j = block + i;
        for (int m = 0; m < kAdjustmentModeCount; ++m) {
          if (!enabled[m] || buffers.scores[j * kAdjustmentModeCount + m] >= rejectAt_[j]) continue;
          ++examined;
          if (placeCandidate(run, slot.offer, buffers, j, m, tileDirty, placed))
            rejectAt_[j] = rejectionBound(run.bestScores[cellBase_ + j], run.settings);
        }
      }
    }
  }
  run.measures.examined += examined;
}

void ScoreAhead::placeNext(PlacedCells& placed) {
  const auto offer = static_cast<std::int64_t>(placed_);
  Slot& slot = slotOf(offer);
  bool tileDirty = true;
  double waited = run_.measures.waitingSeconds, scored = run_.measures.scoringSeconds;
  const Clock::time_point start = Clock::now();
  for (std::size_t chunk = 0; chunk < chunkCount_; ++chunk) {
    awaitChunk(offer, chunk);
    placeChunk(slot, chunk, tileDirty, placed);
  }
  ++placed_;
  run_.measures.offers += 1;
  run_.measures.pairs += static_cast<std::int64_t>(pass_.cells);
  int modes = 0;
  for (bool on : run_.settings.modeEnabled) modes += on ? 1 : 0;
  run_.measures.candidates += static_cast<std::int64_t>(pass_.cells) * modes;
  // The freed buffers take the offer beyond the look-ahead.
  const std::int64_t next = offer + static_cast<std::int64_t>(slots_.size());
  if (next < static_cast<std::int64_t>(offers_.size())) layOut(next);
  const std::int64_t ready = std::min(ticketCount_, (static_cast<std::int64_t>(placed_) + static_cast<std::int64_t>(slots_.size())) *
                                                        static_cast<std::int64_t>(chunkCount_));
  readyTickets_.store(ready, std::memory_order_seq_cst);
  wakeSleepers();
  waited = run_.measures.waitingSeconds - waited;
  scored = run_.measures.scoringSeconds - scored;
  run_.measures.placingSeconds += secondsSince(start) - waited - scored;
}

ScoreAhead* beginScoreAhead(CompositionRun& run, const MiniPic& first) {
  try {
    auto ahead = std::make_unique<ScoreAhead>(run);
    if (!ahead->begin(first)) return nullptr;
    ahead->startScoring();
    return ahead.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool offersNext(const ScoreAhead& ahead, const MiniPic& miniPic) { return ahead.offersNext(miniPic); }

void placeOffer(ScoreAhead& ahead, PlacedCells& placed) { ahead.placeNext(placed); }

bool allPlaced(const ScoreAhead& ahead) { return ahead.allPlaced(); }

ScoreAheadHandle::~ScoreAheadHandle() { reset(); }

void ScoreAheadHandle::reset(ScoreAhead* next) {
  delete ahead_;
  ahead_ = next;
}
