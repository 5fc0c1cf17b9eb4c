#include "common/worker_pool.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The pool's threads wait for a new job number, run their band of it, and count down.
struct WorkerPool {
  std::mutex callTurn;  // one job at a time
  std::mutex lock;      // guards everything below
  std::condition_variable jobPosted;
  std::condition_variable jobDone;
  std::vector<std::thread> threads;  // thread i runs band i + 1
  std::uint64_t jobNumber = 0;
  bool stopping = false;
  // The job under way.
  const std::function<void(int, std::size_t, std::size_t)>* work = nullptr;
  std::size_t count = 0;
  int bands = 0;
  int unfinished = 0;  // pool bands not yet done

  ~WorkerPool() {
    {
      std::lock_guard<std::mutex> guard(lock);
      stopping = true;
    }
    jobPosted.notify_all();
    for (std::thread& t : threads) t.join();
  }
};

std::size_t bandFirst(std::size_t count, int bands, int band) {
  const std::size_t b = static_cast<std::size_t>(band), n = static_cast<std::size_t>(bands);
  return count / n * b + (count % n) * b / n;
}

void workerLoop(WorkerPool* pool, int band) {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> guard(pool->lock);
  for (;;) {
    pool->jobPosted.wait(guard, [&] { return pool->stopping || pool->jobNumber != seen; });
    if (pool->stopping) return;
    seen = pool->jobNumber;
    if (band >= pool->bands) continue;
    const auto* work = pool->work;
    const std::size_t first = bandFirst(pool->count, pool->bands, band);
    const std::size_t last = bandFirst(pool->count, pool->bands, band + 1);
    guard.unlock();
    (*work)(band, first, last);
    guard.lock();
    if (--pool->unfinished == 0) pool->jobDone.notify_one();
  }
}

WorkerPool& workerPool() {
  static WorkerPool pool;
  return pool;
}

}  // namespace

void runOnWorkerPool(std::size_t count, int bands,
                     const std::function<void(int band, std::size_t first, std::size_t last)>& work) {
  if (count == 0) return;
  if (bands < 1) bands = 1;
  if (static_cast<std::size_t>(bands) > count) bands = static_cast<int>(count);
  if (bands == 1) {
    work(0, 0, count);
    return;
  }
  WorkerPool& pool = workerPool();
  std::lock_guard<std::mutex> turn(pool.callTurn);
  int pooled;  // bands 1 to pooled run on the pool
  {
    std::lock_guard<std::mutex> guard(pool.lock);
    while (static_cast<int>(pool.threads.size()) < bands - 1) {
      try {
        pool.threads.emplace_back(workerLoop, &pool, static_cast<int>(pool.threads.size()) + 1);
      } catch (const std::system_error&) {
        break;
      }
    }
    pooled = static_cast<int>(pool.threads.size()) < bands - 1 ? static_cast<int>(pool.threads.size())
                                                               : bands - 1;
    pool.work = &work;
    pool.count = count;
    pool.bands = bands;
    // Threads beyond the pooled ones do not exist; their bands fall to the caller below.
    pool.unfinished = pooled;
    ++pool.jobNumber;
  }
  pool.jobPosted.notify_all();
  work(0, 0, bandFirst(count, bands, 1));
  for (int band = pooled + 1; band < bands; ++band)
    work(band, bandFirst(count, bands, band), bandFirst(count, bands, band + 1));
  std::unique_lock<std::mutex> guard(pool.lock);
  pool.jobDone.wait(guard, [&] { return pool.unfinished == 0; });
}
