// Each offer of the pass is cut into chunks of cells, and chunk after chunk of offer after
// offer is handed out in order by one ticket counter to the pool's threads, as far as the
// look-ahead lets them: the offers' buffers form a ring of lookAhead + 1, and an offer's
// buffers take the next offer only once it has been placed. The calling thread places the
// offers one by one, chunk by chunk in cell order, scoring itself a chunk nobody has begun
// (all of them without a pool); for one begun elsewhere it scores, while it is scored, the
// offer's later chunks nobody has begun and then the next tickets (listing those as the
// pool's threads do), where that pays, and then waits.
//
// Early rejection: the placing thread keeps, for every cell of the pass, the score from
// which the rule turns a candidate away without a draw (rejection_bound.h) and runs the
// rule only for candidates below it. It keeps the bounds itself, in step with the best
// scores, because a best score may also rise (a worse candidate let in at random): bounds
// seen by another thread could be out of date either way.
//
// Repeat limits (--max-uses, --min-distance) are kept on the placing thread alone, in
// acceptInCell, for every candidate that reaches the rule, in cell and mode order. A
// candidate early rejection passes over is one the rule turns away without a draw, and one
// the limits refuse draws nothing either, so it stays rejected whichever looks first; what
// the limits hold changes only with what the placing takes, so they follow the same takes
// in the same order as on one thread (a replaced cell gives its MiniPic's use back then).
// The lists and odds made ahead know nothing of the limits and need not: they only say
// what the rule would do.
//
// Looking ahead: a thread that has scored a chunk also lists, in cell order, the cells the
// placing will look at, against the cells' best scores as it sees them then, each with its
// scores and the odds of its candidates (candidateOdds, a function of the two scores), in
// one 32-byte record: so the placing reads one short list written elsewhere instead of
// scattered lines. A cell whose best score the placing changed after the list was made is
// looked at afresh; odds are used only while the cell's best score is the one they are
// for, else the placing works them out itself. While they hold, the placing visits only
// the modes whose odds the list gives (those below the cell's bound), and runs the rule
// inline (acceptInCell), so a listed cell costs it a few instructions and its draws. Only
// the draws stay on the placing thread.
//
// Painting: the placing thread lists the candidates the rule took, chunk by chunk, in the
// offer's slot, and the pool's threads paint the chunks listed before they score further.
// The painting does not hold up the next offer's decisions, which never read the mosaic:
// only once the next offer has been placed too does the placing thread paint what nobody
// has taken of an offer and wait for the rest, and then its slot takes a new offer (so the
// ring has a slot more than the look-ahead asks). Whatever needs the mosaic whole (a step
// whose change is shown, mosaic(), the pass's end) waits for every painting the same way.
// A cell is still painted in offer order: a chunk's paintings are claimed ticket by ticket,
// and the thread that finds no claim before its own paints the chunk's next offer for
// every claim made meanwhile, offer after offer (ChunkPainter); no one waits on another.
//
// Painting once: where nobody watches the mosaic grow (the batch tool, the engine on its
// own), a cell taken again and again is painted only with its last take. The placing
// thread notes each cell's last take instead of listing its painting, and the cells are
// painted, each once, when the mosaic is asked for (mosaic()) or the pass's scoring ends,
// there on the pool's threads. Each painting covers its whole cell, so the mosaic is the
// same: in the default run of 1,000 MiniPics a cell is taken about 24 times.
//
// Nobody spins: a thread with no ticket ready sleeps on a semaphore of its own. When the
// placing thread frees buffers it wakes one sleeper, and each thread woken, once it holds a
// ticket, wakes the next while tickets are left: the wake-ups (a system call each) are
// spread over the threads that get the work, instead of all falling on the placing thread
// between two offers. The placing thread sleeps on its own semaphore for a chunk begun
// elsewhere or for an offer's paintings in hand, released by the thread that finishes them. Each
// hand-over is an atomic exchange, so a wake-up is neither lost nor given twice.
#include "composer/threaded_placing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <semaphore>
#include <vector>

#include "common/engine_events.h"
#include "common/worker_pool.h"
#include "composer/cell_placing.h"
#include "composer/pass_scoring.h"
#include "composer/rejection_bound.h"

namespace {

// Quick-info pixels a chunk of an offer covers (some 20 microseconds of scoring on one core
// with AVX-512): 512 Small, 128 Normal or 32 Large cells, each a multiple of every scorer's
// grain.
constexpr std::size_t kChunkPixels = 6144;
static_assert(kChunkPixels / 192 % 16 == 0, "a Large tile's chunk cuts a lane table's group");

// Offers' buffers in the ring: the offer being placed and the look-ahead's; with the pool
// painting, an offer's buffers are taken again only once the next offer has been placed
// too, so one more.
std::size_t ringSlots(bool pooled, const RunTuning& tuning) {
  if (!pooled) return 1;
  return static_cast<std::size_t>(tuning.lookAhead < 0 ? kDefaultLookAhead : tuning.lookAhead) + 2;
}

// A chunk's state word: the offer it belongs to, shifted left by 2, and its status. The
// offer in the word keeps a thread that took its ticket late from claiming the chunk of a
// later offer in the same buffers.
enum ChunkStatus : std::int64_t { kFree = 0, kBegun = 1, kScored = 2 };
std::int64_t chunkWord(std::int64_t offer, ChunkStatus status) { return offer << 2 | status; }

// What the placing thread sleeps on besides a chunk's ticket: the paintings of an offer
// (paintingsOf).
constexpr std::int64_t kNobodyWaits = -1;
std::int64_t paintingsOf(std::int64_t offer) { return -2 - offer; }

// The largest tile: a Large one of 64 x 48 pixels.
constexpr std::size_t kMaxTileBytes = 64 * 48 * 4;

// Times of work and waits, by the steady clock (a thread's own processor time would be a
// system call, too dear per chunk).
using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
double nowSeconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// A cell the placing may take a candidate in, as a scoring thread saw it: its scores and
// its candidates' odds against the best score it saw.
struct Foreseen {
  std::uint32_t cell;  // j, counted from the pass's first cell
  std::int32_t best;   // the best score the odds are for
  std::int32_t score[kAdjustmentModeCount];
  std::uint16_t odds[kAdjustmentModeCount];  // packOdds
};
static_assert(sizeof(Foreseen) == 32, "a record a half line");

// CandidateOdds in 16 bits, for a candidate below its cell's bound: 0xFFFF accepted, 0xFFFE
// rejected, else the divisor of the draw; 0 marks a candidate the placing passes over. A
// divisor above 32767 is kept as 32768: a draw (0 to 32767) is a multiple of either only
// when it is 0.
constexpr std::uint16_t kPassedOver = 0;
std::uint16_t packOdds(const CandidateOdds& odds) {
  if (odds.kind == CandidateOdds::Kind::Rejected) return 0xFFFE;
  if (odds.kind == CandidateOdds::Kind::Accepted) return 0xFFFF;
  return static_cast<std::uint16_t>(odds.divisor > 32768 ? 32768 : odds.divisor);
}
CandidateOdds unpackOdds(std::uint16_t packed) {
  CandidateOdds odds;
  if (packed == 0xFFFF) odds.kind = CandidateOdds::Kind::Accepted;
  else if (packed != 0xFFFE) {
    odds.kind = CandidateOdds::Kind::Drawn;
    odds.divisor = packed;
  }
  return odds;
}

// A best score the placing changed: in which offer, and the cell.
struct Change {
  std::int64_t offer;
  std::uint32_t cell;
};

// The buffers of one offer in the ring.
struct Slot {
  StepBuffers buffers;
  HueInfo quickHues[kMaxQuickPixels];
  Offer offer{};
  std::unique_ptr<std::atomic<std::int64_t>[]> chunks;
  // Per chunk, when a scoring thread has looked ahead at it: the offers decided when it
  // looked (-1 when nobody did: the placing thread scored the chunk itself), and its list,
  // chunk c's from c x chunkCells on, listed[c] long.
  std::unique_ptr<std::int64_t[]> lookedAt;
  std::unique_ptr<std::size_t[]> listed;
  AlignedArray<Foreseen> foreseen;
  // The offer's paintings, as the placing thread lists them: entries j << 2 | m, chunk c's
  // from paintFrom[c] to paintFrom[c + 1]; and its chunks painted so far.
  std::unique_ptr<std::uint32_t[]> paintings;
  std::unique_ptr<std::size_t[]> paintFrom;
  std::atomic<std::size_t> paintedChunks{0};
};

// Who paints a chunk's cells: the thread that finds no claim before its own paints the
// chunk for every claim made meanwhile, offer after offer (nextOffer is its alone while it
// paints), so a cell is painted in offer order whoever holds the tickets.
struct alignas(64) ChunkPainter {
  std::atomic<int> claims{0};
  std::int64_t nextOffer = 0;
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
  bool offersNext(const MiniPic& miniPic) const { return placed_ < offers_.size() && offers_[placed_] == &miniPic; }
  bool allPlaced() const { return placed_ == offers_.size(); }
  void placeNext(PlacedCells& placed);
  // Paints what is left of the placed offers' paintings and waits for those in hand: only
  // the last offer's can be left when behind_ is 1 (its slot is not yet taken again).
  void finishAllPaintings() {
    finishListedPaintings();
    paintLastTakes(nullptr);
  }

 private:
  Slot& slotOf(std::int64_t offer) { return *slots_[static_cast<std::size_t>(offer) % slots_.size()]; }
  std::size_t chunkEnd(std::size_t chunk) const { return std::min(pass_.cells, (chunk + 1) * chunkCells_); }
  std::int64_t chunks() const { return static_cast<std::int64_t>(chunkCount_); }
  void layOut(std::int64_t offer);
  void scoreChunk(Slot& slot, std::size_t chunk) {
    scoreOffer(pass_, slot.offer, chunk * chunkCells_, chunkEnd(chunk), slot.buffers);
  }
  void foresee(Slot& slot, std::size_t chunk);
  // Scores the chunk on the placing thread unless somebody has begun it; false then.
  bool scoreIfFree(std::int64_t offer, std::size_t chunk);
  // Whether the scoring is the slower side, as measured so far: the placing thread's
  // deciding of a chunk, times the pool's scoring threads, takes less than its scoring of
  // one, so they make chunks more slowly than it decides them.
  bool helpPays() const;
  // A chunk the placing thread scored, for the measures and helpPays.
  void noteOwnScoring(double seconds) {
    run_.measures.scoringSeconds += seconds;
    ownScoring_ += seconds;
    ++ownChunks_;
  }
  void awaitChunk(std::int64_t offer, std::size_t chunk);
  void decideChunk(std::int64_t offer, std::size_t chunk, PlacedCells& placed);
  void finishListedPaintings() {
    if (behind_ > 0 && placed_ > 0) finishPaintings(static_cast<std::int64_t>(placed_) - 1);
  }
  // Painting once: paints every cell's last take not yet painted, on the pool's threads
  // when pool is given (they must not be scoring), else on the calling thread.
  void paintLastTakes(WorkerPool* pool);
  // The chunk's cells whose best score an offer from since on changed, in cell order, each
  // once, into changed_.
  void changedSince(std::size_t chunk, std::int64_t since);
  void paintChunk(std::int64_t offer, std::size_t chunk);
  void paintTicket(std::int64_t ticket);
  // Paints what nobody has taken of the paintings up to the offer's and waits for the rest
  // of them.
  void finishPaintings(std::int64_t offer);
  void work(Scorer& me);
  bool paintOne();
  void sleep(Scorer& me, std::int64_t ticket);
  void takeTicket(Scorer& me, std::int64_t ticket);
  // Takes the next ticket when it is ready, passing the wake-up on while tickets are left;
  // false, with ticket the next one, when it is not.
  bool claimReadyTicket(std::int64_t& ticket);
  // Scores and lists the ticket's chunk unless somebody has begun it; false then.
  bool scoreTicket(std::int64_t ticket);
  // Wakes one sleeping thread (every one when stopping); false when none slept.
  bool wakeSleeper();
  void wakeEverySleeper();
  void releasePlacer(std::int64_t waitedFor) {
    std::int64_t expected = waitedFor;
    if (placerWaitsFor_.load(std::memory_order_seq_cst) == waitedFor &&
        placerWaitsFor_.compare_exchange_strong(expected, kNobodyWaits, std::memory_order_seq_cst))
      placerWake_.release();
  }

  CompositionRun& run_;
  PassScoring pass_;
  std::vector<const MiniPic*> offers_;  // the pass's MiniPics of the run's orientation, from the first
  std::vector<std::int32_t> places_;    // their places in the database list
  std::size_t chunkCells_ = 1;
  std::size_t chunkCount_ = 1;    // chunks of an offer
  std::int64_t ticketCount_ = 0;  // offers x chunks
  std::vector<std::unique_ptr<Slot>> slots_;
  AlignedArray<std::int32_t> rejectAt_;  // per cell of the pass, with early rejection
  // The best scores as the placing thread last set them, for looking ahead, and the offers
  // it has decided: every change of an earlier offer is in seenBest_.
  std::unique_ptr<std::atomic<std::int32_t>[]> seenBest_;
  std::atomic<std::int64_t> decided_{0};
  // Per chunk, the best scores the placing changed, in order (the last look-ahead's worth).
  std::vector<std::vector<Change>> changes_;
  std::vector<std::uint32_t> changed_;
  std::size_t placed_ = 0;  // offers placed
  // The placing thread's own scoring and its deciding (its time placing, less its scoring
  // and waiting), with the chunks of each, for helpPays.
  double ownScoring_ = 0, deciding_ = 0;
  std::int64_t ownChunks_ = 0, decidedChunks_ = 0;
  std::int32_t* passBest_ = nullptr;  // the best scores of the pass's cells, in a row

  // Painting once (nobody watches the mosaic): per cell of the pass, the offer last taken
  // there and not yet painted (-1 for none), and its mode with bit 2 set when mirrored; the
  // buffers that paint them on the calling thread.
  bool paintOnce_ = false;
  std::unique_ptr<std::int32_t[]> lastOffer_;
  std::unique_ptr<std::uint8_t[]> lastMode_;
  StepBuffers paintBuffers_;

  // Offers whose paintings may still be under way when the step after them begins: 1 with
  // the pool's threads painting (and a ring of two slots or more), else 0. A painting's
  // ticket is offer x chunks + chunk.
  std::int64_t behind_ = 0;
  std::unique_ptr<ChunkPainter[]> painters_;  // per chunk

  std::atomic<std::int64_t> nextTicket_{0};                 // the next chunk to hand out
  std::atomic<std::int64_t> readyTickets_{0};               // tickets below this are of laid-out offers
  std::atomic<std::int64_t> nextPainting_{0};               // the next chunk's paintings to hand out
  std::atomic<std::int64_t> readyPaintings_{0};             // painting tickets below this are listed
  std::atomic<std::int64_t> placerWaitsFor_{kNobodyWaits};  // a ticket, or paintingsOf an offer
  std::binary_semaphore placerWake_{0};
  std::atomic<bool> stopping_{false};
  std::vector<std::unique_ptr<Scorer>> scorers_;  // scorer w - 1 is the pool's worker w
  WorkerPool::Background background_;
};

bool ScoreAhead::begin(const MiniPic& first) {
  CompositionRun& run = run_;
  preparePassScoring(run, run.tuning.vectors, &pass_);
  passBest_ = &run.bestScore(pass_.firstRow, 0);
  // The first MiniPic is the step's: its place in the list is the run's miniPicInPass.
  auto place = static_cast<std::int32_t>(run.miniPicInPass);
  for (const MiniPic* m = &first; m != nullptr; m = m->next, ++place)
    if ((m->landscape != 0) == (run.settings.orientation != 0)) {
      offers_.push_back(m);
      places_.push_back(place);
    }
  chunkCells_ =
      std::max<std::size_t>(pass_.cellGrain, kChunkPixels / pass_.quickPixels / pass_.cellGrain * pass_.cellGrain);
  chunkCount_ = (pass_.cells + chunkCells_ - 1) / chunkCells_;
  ticketCount_ = static_cast<std::int64_t>(offers_.size() * chunkCount_);

  const bool pooled = run.pool != nullptr && run.pool->threads() > 1;
  const std::size_t wanted = std::min(ringSlots(pooled, run.tuning), offers_.size());
  const std::size_t tileBytes = static_cast<std::size_t>(run.tileWidth) * run.tileHeight * 4;
  const bool early = run.tuning.earlyRejection;
  while (slots_.size() < wanted) {
    auto slot = std::unique_ptr<Slot>(new (std::nothrow) Slot);
    if (slot == nullptr || !makeStepBuffers(tileBytes, pass_.quickPixels * 4, pass_.cells, &slot->buffers)) break;
    slot->chunks.reset(new (std::nothrow) std::atomic<std::int64_t>[chunkCount_]);
    if (slot->chunks == nullptr) break;
    slot->lookedAt.reset(new (std::nothrow) std::int64_t[chunkCount_]);
    slot->paintings.reset(new (std::nothrow) std::uint32_t[pass_.cells * kAdjustmentModeCount]);
    slot->paintFrom.reset(new (std::nothrow) std::size_t[chunkCount_ + 1]);
    if (slot->lookedAt == nullptr || slot->paintings == nullptr || slot->paintFrom == nullptr) break;
    for (std::size_t c = 0; c < chunkCount_; ++c) slot->lookedAt[c] = -1;
    if (early && pooled) {
      slot->listed.reset(new (std::nothrow) std::size_t[chunkCount_]);
      slot->foreseen = alignedArray<Foreseen>(pass_.cells);
      if (slot->listed == nullptr || slot->foreseen == nullptr) break;
    }
    slots_.push_back(std::move(slot));
  }
  // Less memory than the look-ahead asks for only means scoring less far ahead.
  if (slots_.empty()) return false;
  behind_ = pooled && slots_.size() >= 2 ? 1 : 0;
  painters_.reset(new (std::nothrow) ChunkPainter[chunkCount_]);
  if (painters_ == nullptr) return false;

  if (early) {
    rejectAt_ = alignedArray<std::int32_t>(pass_.cells);
    if (rejectAt_ != nullptr && pooled) seenBest_.reset(new (std::nothrow) std::atomic<std::int32_t>[pass_.cells]);
    for (std::size_t j = 0; rejectAt_ != nullptr && j < pass_.cells; ++j) {
      const std::int32_t best = passBest_[j];
      rejectAt_[j] = rejectionBound(best, run.settings);
      if (seenBest_ != nullptr) seenBest_[j].store(best, std::memory_order_relaxed);
    }
  }
  changes_.resize(chunkCount_);
  // Without memory for its notes a pass is painted as it goes.
  if (!picturesWatched()) {
    lastOffer_.reset(new (std::nothrow) std::int32_t[pass_.cells]);
    lastMode_.reset(new (std::nothrow) std::uint8_t[pass_.cells]);
    paintOnce_ = lastOffer_ != nullptr && lastMode_ != nullptr &&
                 makeStepBuffers(tileBytes, pass_.quickPixels * 4, 0, &paintBuffers_) &&
                 offers_.size() <= static_cast<std::size_t>(INT32_MAX);
    if (paintOnce_) std::fill(lastOffer_.get(), lastOffer_.get() + pass_.cells, -1);
  }
  for (std::size_t k = 0; k < slots_.size(); ++k) layOut(static_cast<std::int64_t>(k));
  readyTickets_.store(static_cast<std::int64_t>(slots_.size() * chunkCount_), std::memory_order_seq_cst);
  return true;
}

void ScoreAhead::layOut(std::int64_t offer) {
  Slot& slot = slotOf(offer);
  const auto k = static_cast<std::size_t>(offer);
  // Painting once, the takes are painted at the pass's end from buffers of their own: the
  // slot's are only scored.
  if (paintOnce_) prepareScoringOffer(pass_, *offers_[k], places_[k], slot.buffers, slot.quickHues, &slot.offer);
  else prepareOffer(pass_, *offers_[k], places_[k], slot.buffers, slot.quickHues, &slot.offer);
  slot.paintedChunks.store(0, std::memory_order_relaxed);
  // Published to the scoring threads by the store of readyTickets_ that follows.
  for (std::size_t c = 0; c < chunkCount_; ++c)
    slot.chunks[c].store(chunkWord(offer, kFree), std::memory_order_release);
}

void ScoreAhead::startScoring() {
  WorkerPool* pool = run_.pool;
  if (pool == nullptr || pool->threads() <= 1 || ticketCount_ == 0) return;
  const int threads = pool->threads();
  for (int w = 1; w < threads; ++w) scorers_.push_back(std::make_unique<Scorer>());
  background_ =
      pool->startBackground(threads, [this](int worker) { work(*scorers_[static_cast<std::size_t>(worker - 1)]); });
}

ScoreAhead::~ScoreAhead() {
  // The mosaic is whole before the threads go, or, painting once, once they are the pool's
  // again.
  finishListedPaintings();
  stopping_.store(true, std::memory_order_seq_cst);
  wakeEverySleeper();
  background_.join();
  for (const auto& scorer : scorers_) run_.measures.scoringSeconds += scorer->seconds;
  paintLastTakes(run_.pool);
}

void ScoreAhead::paintLastTakes(WorkerPool* pool) {
  if (!paintOnce_) return;
  // The cells to paint by their offer, in cell order within each (a counting sort).
  const std::size_t cells = pass_.cells, offers = offers_.size();
  std::vector<std::size_t> next(offers + 1, 0);
  for (std::size_t j = 0; j < cells; ++j)
    if (lastOffer_[j] >= 0) ++next[static_cast<std::size_t>(lastOffer_[j]) + 1];
  for (std::size_t o = 0; o < offers; ++o) next[o + 1] += next[o];
  const std::size_t count = next[offers];
  if (count == 0) return;
  std::vector<std::uint32_t> order(count);
  for (std::size_t j = 0; j < cells; ++j)
    if (lastOffer_[j] >= 0) order[next[static_cast<std::size_t>(lastOffer_[j])]++] = static_cast<std::uint32_t>(j);

  // Each band paints a stretch of them, making each offer's pristine copies as it meets it;
  // a band beyond the first has buffers of its own, as many as memory allows.
  const std::size_t tileBytes = static_cast<std::size_t>(run_.tileWidth) * run_.tileHeight * 4;
  std::vector<StepBuffers> own;
  const int most = pool != nullptr ? pool->threads() : 1;
  for (int band = 1; band < most && static_cast<std::size_t>(band) * 64 < count; ++band) {
    own.emplace_back();
    if (!makeStepBuffers(tileBytes, pass_.quickPixels * 4, 0, &own.back())) {
      own.pop_back();
      break;
    }
  }
  const auto paint = [&](int band, std::size_t first, std::size_t last) {
    const StepBuffers& buffers = band == 0 ? paintBuffers_ : own[static_cast<std::size_t>(band - 1)];
    alignas(64) std::uint8_t tile[kMaxTileBytes];
    HueInfo quickHues[kMaxQuickPixels];
    Offer offer{};
    std::int32_t prepared = -1;
    for (std::size_t k = first; k < last; ++k) {
      const std::size_t j = order[k];
      const std::int32_t o = lastOffer_[j];
      if (o != prepared) {
        const auto place = static_cast<std::size_t>(o);
        prepareOffer(pass_, *offers_[place], places_[place], buffers, quickHues, &offer);
        prepared = o;
      }
      paintInCell(run_, offer, buffers, j, static_cast<AdjustmentMode>(lastMode_[j] & 3), (lastMode_[j] & 4) != 0,
                  tile);
    }
  };
  const int bands = static_cast<int>(own.size()) + 1;
  if (pool != nullptr && bands > 1) pool->runRanges(count, bands, paint);
  else paint(0, 0, count);
  for (std::size_t k = 0; k < count; ++k) lastOffer_[order[k]] = -1;
}

// [SECTION] the pool's threads

void ScoreAhead::work(Scorer& me) {
  for (;;) {
    if (stopping_.load(std::memory_order_acquire)) return;
    // Paintings first: the step waits for them.
    if (paintOne()) continue;
    std::int64_t ticket;
    if (claimReadyTicket(ticket)) {
      takeTicket(me, ticket);
      continue;
    }
    // Nothing left to score; the last offers' paintings the placing thread does.
    if (ticket >= ticketCount_) return;
    sleep(me, ticket);
  }
}

bool ScoreAhead::claimReadyTicket(std::int64_t& ticket) {
  for (;;) {
    ticket = nextTicket_.load(std::memory_order_acquire);
    if (ticket >= readyTickets_.load(std::memory_order_seq_cst)) return false;
    if (nextTicket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel)) {
      // Tickets left for another: pass the wake-up on.
      if (ticket + 1 < readyTickets_.load(std::memory_order_seq_cst)) wakeSleeper();
      return true;
    }
  }
}

// Takes one chunk's paintings when some are listed; false when none are.
bool ScoreAhead::paintOne() {
  std::int64_t ticket = nextPainting_.load(std::memory_order_acquire);
  if (ticket >= readyPaintings_.load(std::memory_order_acquire)) return false;
  const bool taken = nextPainting_.compare_exchange_strong(ticket, ticket + 1, std::memory_order_acq_rel);
  if (taken) paintTicket(ticket);
  return taken;
}

// The claim of a painting ticket: the chunk's next offer is painted by this thread, or by
// the one painting the chunk already. A chunk's k-th claim paints its k-th offer, whose
// ticket has then been taken, so listed; the claims' atomic order hands the lists on.
void ScoreAhead::paintTicket(std::int64_t ticket) {
  const auto chunk = static_cast<std::size_t>(ticket % chunks());
  ChunkPainter& painter = painters_[chunk];
  if (painter.claims.fetch_add(1, std::memory_order_acq_rel) != 0) return;
  do {
    const std::int64_t offer = painter.nextOffer++;
    paintChunk(offer, chunk);
    // Nothing of the slot is touched after this: once its chunks are all painted, the
    // placing thread may lay another offer out in it.
    if (slotOf(offer).paintedChunks.fetch_add(1, std::memory_order_seq_cst) + 1 == chunkCount_)
      releasePlacer(paintingsOf(offer));
  } while (painter.claims.fetch_sub(1, std::memory_order_acq_rel) != 1);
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

bool ScoreAhead::wakeSleeper() {
  for (const auto& scorer : scorers_)
    if (scorer->asleep.load(std::memory_order_seq_cst) && scorer->asleep.exchange(false, std::memory_order_seq_cst)) {
      scorer->wake.release();
      return true;
    }
  return false;
}

void ScoreAhead::wakeEverySleeper() {
  while (wakeSleeper()) {
  }
}

void ScoreAhead::takeTicket(Scorer& me, std::int64_t ticket) {
  const double start = nowSeconds();
  if (scoreTicket(ticket)) me.seconds += nowSeconds() - start;
}

bool ScoreAhead::scoreTicket(std::int64_t ticket) {
  const std::int64_t offer = ticket / chunks();
  const auto chunk = static_cast<std::size_t>(ticket % chunks());
  Slot& slot = slotOf(offer);
  std::int64_t expected = chunkWord(offer, kFree);
  // The placing thread may have scored it already (and even placed the offer).
  if (!slot.chunks[chunk].compare_exchange_strong(expected, chunkWord(offer, kBegun), std::memory_order_acq_rel))
    return false;
  scoreChunk(slot, chunk);
  foresee(slot, chunk);
  // Nothing of the slot is touched after this store: the placing thread may reuse it.
  slot.chunks[chunk].store(chunkWord(offer, kScored), std::memory_order_seq_cst);
  releasePlacer(ticket);
  return true;
}

// Lists the chunk's cells the placing will look at, as far as the best scores it sees
// tell, with their scores and odds.
void ScoreAhead::foresee(Slot& slot, std::size_t chunk) {
  if (slot.foreseen == nullptr || seenBest_ == nullptr) return;
  const CompositionSettings& settings = run_.settings;
  const StepBuffers& buffers = slot.buffers;
  // Every change of the offers decided so far is in seenBest_ from here on.
  const std::int64_t decided = decided_.load(std::memory_order_acquire);
  Foreseen* list = slot.foreseen.get() + chunk * chunkCells_;
  std::size_t count = 0;
  // A row of cells at a time: their best scores and bounds, then which of them the placing
  // will look at, each without a branch (a fifth of them are, in no order a branch could
  // foresee), then those listed.
  constexpr std::size_t kRow = 128;
  const std::size_t end = chunkEnd(chunk);
  for (std::size_t from = chunk * chunkCells_; from < end; from += kRow) {
    const std::size_t cells = std::min(kRow, end - from);
    std::int32_t seen[kRow], bound[kRow];
    std::uint8_t open[kRow];
    for (std::size_t i = 0; i < cells; ++i) seen[i] = seenBest_[from + i].load(std::memory_order_relaxed);
    rejectionBounds(seen, cells, settings, bound);
    std::size_t opened = 0;
    for (std::size_t i = 0; i < cells; ++i) {
      open[opened] = static_cast<std::uint8_t>(i);
      opened += buffers.lowest[from + i] < bound[i] ? 1 : 0;
    }
    for (std::size_t k = 0; k < opened; ++k) {
      const std::size_t i = open[k], j = from + i;
      Foreseen& entry = list[count++];
      entry.cell = static_cast<std::uint32_t>(j);
      entry.best = seen[i];
      for (int m = 0; m < kAdjustmentModeCount; ++m) {
        const std::int32_t score = buffers.scores[j * kAdjustmentModeCount + m];
        entry.score[m] = score;
        entry.odds[m] = settings.modeEnabled[m] && score < bound[i] ? packOdds(candidateOdds(score, seen[i], settings))
                                                                    : kPassedOver;
      }
    }
  }
  slot.listed[chunk] = count;
  slot.lookedAt[chunk] = decided;
}

// [SECTION] the placing thread

bool ScoreAhead::scoreIfFree(std::int64_t offer, std::size_t chunk) {
  std::atomic<std::int64_t>& state = slotOf(offer).chunks[chunk];
  std::int64_t expected = chunkWord(offer, kFree);
  if (state.load(std::memory_order_relaxed) != expected ||
      !state.compare_exchange_strong(expected, chunkWord(offer, kBegun), std::memory_order_acq_rel))
    return false;
  const double start = nowSeconds();
  scoreChunk(slotOf(offer), chunk);
  slotOf(offer).lookedAt[chunk] = -1;
  noteOwnScoring(nowSeconds() - start);
  state.store(chunkWord(offer, kScored), std::memory_order_release);
  return true;
}

bool ScoreAhead::helpPays() const {
  if (ownChunks_ == 0 || decidedChunks_ == 0) return true;  // not measured yet
  return static_cast<double>(scorers_.size()) * deciding_ / static_cast<double>(decidedChunks_) <
         ownScoring_ / static_cast<double>(ownChunks_);
}

void ScoreAhead::awaitChunk(std::int64_t offer, std::size_t chunk) {
  if (scoreIfFree(offer, chunk)) return;
  std::atomic<std::int64_t>& state = slotOf(offer).chunks[chunk];
  const std::int64_t scored = chunkWord(offer, kScored);
  // Begun elsewhere: while it is scored, score the offer's later chunks nobody has begun,
  // which the placing needs next, and then the look-ahead's next tickets, where the scoring
  // is the slower side (a few threads): the placing thread so scores its share instead of
  // sleeping. Where the placing is the slower (many threads), a chunk it scores is time the
  // decisions lose, and it waits.
  if (helpPays()) {
    for (std::size_t later = chunk + 1; later < chunkCount_ && state.load(std::memory_order_acquire) != scored; ++later)
      scoreIfFree(offer, later);
    // Then the next tickets of the look-ahead, as a scoring thread takes them.
    for (std::int64_t next; state.load(std::memory_order_acquire) != scored && claimReadyTicket(next);) {
      const double begun = nowSeconds();
      if (scoreTicket(next)) noteOwnScoring(nowSeconds() - begun);
    }
  }
  if (state.load(std::memory_order_acquire) == scored) return;
  const Clock::time_point start = Clock::now();
  const std::int64_t ticket = offer * chunks() + static_cast<std::int64_t>(chunk);
  placerWaitsFor_.store(ticket, std::memory_order_seq_cst);
  if (state.load(std::memory_order_seq_cst) == scored) {
    // Scored meanwhile: unless the scoring thread already took the wait over (and releases),
    // take it back.
    std::int64_t mine = ticket;
    if (!placerWaitsFor_.compare_exchange_strong(mine, kNobodyWaits, std::memory_order_seq_cst)) placerWake_.acquire();
  } else {
    placerWake_.acquire();
  }
  run_.measures.waitingSeconds += secondsSince(start);
}

// Forgets, on the way, the changes no later look-ahead can need.
void ScoreAhead::changedSince(std::size_t chunk, std::int64_t since) {
  std::vector<Change>& changes = changes_[chunk];
  const std::int64_t oldestNeeded = static_cast<std::int64_t>(placed_) - static_cast<std::int64_t>(slots_.size());
  if (changes.size() > 2 * chunkCells_ && changes.front().offer < oldestNeeded) {
    std::size_t keep = 0;
    while (keep < changes.size() && changes[keep].offer < oldestNeeded) ++keep;
    changes.erase(changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(keep));
  }
  changed_.clear();
  for (std::size_t i = changes.size(); i > 0 && changes[i - 1].offer >= since; --i)
    changed_.push_back(changes[i - 1].cell);
  std::sort(changed_.begin(), changed_.end());
  changed_.erase(std::unique(changed_.begin(), changed_.end()), changed_.end());
}

// The rule over the chunk's cells in cell and mode order; lists the candidates it takes.
void ScoreAhead::decideChunk(std::int64_t offer, std::size_t chunk, PlacedCells& placed) {
  CompositionRun& run = run_;
  Slot& slot = slotOf(offer);
  const CompositionSettings& settings = run.settings;
  const ModeSwitches& enabled = settings.modeEnabled;
  const StepBuffers& buffers = slot.buffers;
  const std::size_t end = chunkEnd(chunk);
  std::size_t listed = slot.paintFrom[chunk];
  std::int64_t examined = 0;
  // The chunk's draws follow one another: the generator's state is kept here, in a
  // register, and handed back at the chunk's end.
  Generator generator = *run.generator;
  // The rule for candidate (j, m), with its odds when they are known; on a take, the
  // cell's bound follows its new best score. Both inline: a listed cell costs a few
  // instructions and its draw, a call would cost as much again.
  const auto take = [&](std::size_t j, int m, std::int32_t score, const CandidateOdds* odds)
      __attribute__((always_inline)) {
    ++examined;
    if (!acceptInCell(run, slot.offer, buffers, score, j, m, odds, generator, placed)) return false;
    if (paintOnce_) {
      lastOffer_[j] = static_cast<std::int32_t>(offer);
      lastMode_[j] = static_cast<std::uint8_t>(m | (buffers.mirrored[j] >> m & 1) << 2);
    } else {
      slot.paintings[listed++] = static_cast<std::uint32_t>(j << 2 | static_cast<std::size_t>(m));
    }
    if (rejectAt_ != nullptr) {
      const std::int32_t best = passBest_[j];
      rejectAt_[j] = rejectionBound(best, settings);
      if (seenBest_ != nullptr) seenBest_[j].store(best, std::memory_order_relaxed);
      changes_[chunk].push_back(Change{offer, static_cast<std::uint32_t>(j)});
    }
    return true;
  };
  // The cell's candidates that the rule may take (below the cell's bound), scores and odds
  // from the list when entry is not null.
  const auto decideCell = [&](std::size_t j, const Foreseen* entry) __attribute__((always_inline)) {
    int m = 0;
    if (entry != nullptr && entry->best == passBest_[j]) {
      // While the best score is the one the list saw, its bound is the cell's, and the
      // modes it did not pass over are those below the bound, with their odds: only those
      // are visited, until a take changes the best score.
      unsigned marks = 0;
      for (int k = 0; k < kAdjustmentModeCount; ++k) marks |= (entry->odds[k] != kPassedOver ? 1u : 0u) << k;
      for (; marks != 0; marks &= marks - 1) {
        m = __builtin_ctz(marks);
        const CandidateOdds odds = unpackOdds(entry->odds[m]);
        if (take(j, m, entry->score[m], &odds)) break;
      }
      if (marks == 0) return;
      ++m;
    }
    // The rest afresh, against the bound as it is now; odds hold only for the best score
    // they were worked out for.
    for (; m < kAdjustmentModeCount; ++m) {
      const std::int32_t score = entry != nullptr ? entry->score[m] : buffers.scores[j * kAdjustmentModeCount + m];
      if (enabled[m] && score < rejectAt_[j]) take(j, m, score, nullptr);
    }
  };

  if (rejectAt_ == nullptr) {
    for (std::size_t j = chunk * chunkCells_; j < end; ++j)
      for (int m = 0; m < kAdjustmentModeCount; ++m)
        if (enabled[m]) take(j, m, buffers.scores[j * kAdjustmentModeCount + m], nullptr);
  } else if (slot.foreseen != nullptr && slot.lookedAt[chunk] >= 0) {
    // The list, and afresh the cells changed since it was made: the list's cells agree with
    // the bounds wherever the best score is still the one it saw.
    changedSince(chunk, slot.lookedAt[chunk]);
    const std::uint32_t* changed = changed_.data();
    const std::size_t changes = changed_.size();
    const Foreseen* entry = slot.foreseen.get() + chunk * chunkCells_;
    const Foreseen* const last = entry + slot.listed[chunk];
    std::size_t c = 0;
    // The list was written on another core: its lines are asked for well before they are
    // read, and so are the lowest scores of the changed cells, from the scoring's buffers.
    constexpr std::size_t kChangesAhead = 8;
    for (const Foreseen* ahead = entry; ahead < last && ahead < entry + 16; ahead += 2) __builtin_prefetch(ahead);
    for (std::size_t k = 0; k < changes && k < kChangesAhead; ++k) __builtin_prefetch(buffers.lowest + changed[k]);
    while (entry != last || c != changes) {
      if (entry + 16 < last) __builtin_prefetch(entry + 16);
      const std::size_t j = entry != last ? entry->cell : end;
      if (c != changes && changed[c] <= j) {
        if (c + kChangesAhead < changes) __builtin_prefetch(buffers.lowest + changed[c + kChangesAhead]);
        const std::size_t k = changed[c++];
        const bool listedToo = k == j;
        if (buffers.lowest[k] < rejectAt_[k]) decideCell(k, listedToo ? entry : nullptr);
        if (listedToo) ++entry;
      } else {
        decideCell(j, entry++);
      }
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
      for (std::size_t i = 0; i < count; ++i)
        if (open[i] != 0) decideCell(block + i, nullptr);
    }
  }
  *run.generator = generator;
  slot.paintFrom[chunk + 1] = listed;
  run.measures.examined += examined;
}

void ScoreAhead::paintChunk(std::int64_t offer, std::size_t chunk) {
  alignas(64) std::uint8_t tile[kMaxTileBytes];
  const Slot& slot = slotOf(offer);
  for (std::size_t i = slot.paintFrom[chunk]; i < slot.paintFrom[chunk + 1]; ++i)
    paintCandidate(run_, slot.offer, slot.buffers, slot.paintings[i] >> 2, static_cast<int>(slot.paintings[i] & 3),
                   tile);
}

void ScoreAhead::finishPaintings(std::int64_t offer) {
  // Every ticket up to the offer's last is listed: the offer has been decided.
  const std::int64_t end = (offer + 1) * chunks();
  for (std::int64_t ticket = nextPainting_.load(std::memory_order_acquire); ticket < end;) {
    if (nextPainting_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel)) {
      paintTicket(ticket);
      ticket = nextPainting_.load(std::memory_order_acquire);
    }
  }
  // A chunk is painted in offer order, so the offer's last chunk painted is the earlier
  // offers' too.
  const std::atomic<std::size_t>& painted = slotOf(offer).paintedChunks;
  if (painted.load(std::memory_order_seq_cst) == chunkCount_) return;
  const Clock::time_point start = Clock::now();
  placerWaitsFor_.store(paintingsOf(offer), std::memory_order_seq_cst);
  if (painted.load(std::memory_order_seq_cst) == chunkCount_) {
    std::int64_t mine = paintingsOf(offer);
    if (!placerWaitsFor_.compare_exchange_strong(mine, kNobodyWaits, std::memory_order_seq_cst)) placerWake_.acquire();
  } else {
    placerWake_.acquire();
  }
  run_.measures.waitingSeconds += secondsSince(start);
}

void ScoreAhead::placeNext(PlacedCells& placed) {
  const auto offer = static_cast<std::int64_t>(placed_);
  const double scored = run_.measures.scoringSeconds;
  const double waited = run_.measures.waitingSeconds;
  const double start = nowSeconds();
  // Painting tickets run on from the last offer's: this offer's are offer x chunks on.
  slotOf(offer).paintFrom[0] = 0;
  for (std::size_t chunk = 0; chunk < chunkCount_; ++chunk) {
    awaitChunk(offer, chunk);
    decideChunk(offer, chunk, placed);
    // Listed: the pool's threads may paint the chunk from here on.
    readyPaintings_.store(offer * chunks() + static_cast<std::int64_t>(chunk) + 1, std::memory_order_release);
  }
  // Every change of the offer is in seenBest_.
  decided_.store(offer + 1, std::memory_order_release);
  ++placed_;
  run_.measures.offers += 1;
  run_.measures.pairs += static_cast<std::int64_t>(pass_.cells);
  int modes = 0;
  for (bool on : run_.settings.modeEnabled) modes += on ? 1 : 0;
  run_.measures.candidates += static_cast<std::int64_t>(pass_.cells) * modes;
  // The offer behind_ before this one is painted (by the pool's threads while this one was
  // decided, or now), and its buffers take the offer beyond the look-ahead.
  const std::int64_t freed = offer - behind_;
  if (freed >= 0) {
    finishPaintings(freed);
    const std::int64_t next = freed + static_cast<std::int64_t>(slots_.size());
    if (next < static_cast<std::int64_t>(offers_.size())) layOut(next);
    readyTickets_.store(std::min(ticketCount_, (next + 1) * chunks()), std::memory_order_seq_cst);
    wakeSleeper();
  }
  const double placing = nowSeconds() - start - (run_.measures.scoringSeconds - scored);
  run_.measures.placingSeconds += placing;
  deciding_ += placing - (run_.measures.waitingSeconds - waited);
  decidedChunks_ += chunks();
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

void finishPaintings(ScoreAhead& ahead) { ahead.finishAllPaintings(); }

bool allPlaced(const ScoreAhead& ahead) { return ahead.allPlaced(); }

std::uint64_t scoreAheadBytes(std::uint64_t passCells, std::size_t tileBytes, std::size_t quickBytes, bool pooled,
                              const RunTuning& tuning) {
  const std::uint64_t step = stepBufferBytes(tileBytes, quickBytes, static_cast<std::size_t>(passCells));
  if (step == 0 || quickBytes == 0) return 0;
  // Chunks as begin cuts them, but for the scorer's grain (a few cells more or less).
  const std::uint64_t chunkCells = std::max<std::uint64_t>(1, kChunkPixels / (quickBytes / 4));
  const std::uint64_t chunks = (passCells + chunkCells - 1) / chunkCells;
  const bool early = tuning.earlyRejection;
  // Each slot: its step buffers, its chunks' words, looks and painting ranges, its
  // paintings (one entry a candidate) and, looking ahead, its lists.
  std::uint64_t slot = sizeof(Slot) + step + chunks * (sizeof(std::int64_t) * 2 + sizeof(std::size_t)) +
                       passCells * kAdjustmentModeCount * sizeof(std::uint32_t);
  if (early && pooled) slot += chunks * sizeof(std::size_t) + passCells * sizeof(Foreseen);
  std::uint64_t total = ringSlots(pooled, tuning) * slot + chunks * sizeof(ChunkPainter);
  if (early) total += passCells * sizeof(std::int32_t) * (pooled ? 2 : 1);  // the bounds, and the best scores seen
  // Painting once: the cells' last takes, and the buffers that paint them.
  total += passCells * (sizeof(std::int32_t) + 1) + stepBufferBytes(tileBytes, quickBytes, 0);
  return total;
}

ScoreAheadHandle::~ScoreAheadHandle() { reset(); }

void ScoreAheadHandle::reset(ScoreAhead* next) {
  delete ahead_;
  ahead_ = next;
}
