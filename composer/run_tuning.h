// How a run computes its mosaic, never what it computes: how far the pool scores ahead of
// the placing, whether the placing passes over cells that cannot take a candidate, which
// vector kernels score; and what the run measured of its own work. Every choice gives the
// same bytes.
#pragma once

#include <cstdint>

#include "common/thread_settings.h"
#include "common/vector_path.h"

// Offers a pool scores ahead of the one being placed when the tuning does not say.
constexpr int kDefaultLookAhead = 2;

struct RunTuning {
  // Offers of the pass the pool may score ahead of the one being placed (0: only that one;
  // negative: kDefaultLookAhead). Each costs one offer's buffers, and on several threads
  // one more is kept for the paintings of the offer before: 69 bytes a cell of the pass
  // with early rejection on several threads (the scores, the list the placing reads and the
  // paintings it lists), 37 without. Further ahead the lists grow staler, so 2 is the
  // fastest here.
  int lookAhead = -1;
  // The placing passes over cells whose lowest score the rule would turn away without a
  // draw (composer/rejection_bound.h). Off on the plain path, whose placing stays the loop
  // over every candidate.
  bool earlyRejection = !scalarPathForced();
  // The kernels that score; a path the processor lacks gives the widest it has.
  VectorPath vectors = vectorPath();
};

// What a run did, summed over its passes (and, for the times, over its threads).
struct RunMeasures {
  std::int64_t offers = 0;      // MiniPics of the run's orientation offered to a pass
  std::int64_t pairs = 0;       // cell and MiniPic pairs scored
  std::int64_t candidates = 0;  // candidates scored: pairs times the enabled modes
  std::int64_t examined = 0;    // candidates the acceptance rule was run on
  double scoringSeconds = 0;    // scoring, summed over the threads
  double placingSeconds = 0;    // the placing thread's rule and painting
  double waitingSeconds = 0;    // the placing thread waiting for scores and paintings
};

// Owns the scoring ahead of the pass under way (composer/threaded_placing.h).
class ScoreAhead;
class ScoreAheadHandle {
 public:
  ScoreAheadHandle() = default;
  ~ScoreAheadHandle();
  ScoreAheadHandle(const ScoreAheadHandle&) = delete;
  ScoreAheadHandle& operator=(const ScoreAheadHandle&) = delete;
  ScoreAhead* get() const { return ahead_; }
  // Stops and releases the one held (its threads joined), then holds next.
  void reset(ScoreAhead* next = nullptr);

 private:
  ScoreAhead* ahead_ = nullptr;
};
