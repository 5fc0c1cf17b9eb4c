/*
 * Keeps one process-wide thread count in an atomic, held in range when set and resolved at each
 * read, where the scalar switch outranks it.
 */
#include "composer/composition_threads.h"

#include <atomic>

#include "common/worker_threads.h"

namespace {

std::atomic<int> chosenThreads{0};  // 0: not set

}  // namespace

void setCompositionThreads(int threads) {
  chosenThreads = threads < 1 ? 1 : threads > 256 ? 256 : threads;
}

int compositionThreads() {
  if (scalarPathForced()) return 1;
  const int chosen = chosenThreads;
  return chosen != 0 ? chosen : availableThreads();
}
