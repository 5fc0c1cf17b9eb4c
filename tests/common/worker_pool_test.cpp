// The worker pool: every item in exactly one band, bands cut the same way call after call,
// the same threads serving every call, calls from several threads and nested calls always
// completing, and background work joined; and the thread settings every caller goes by.
#include "common/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "common/thread_settings.h"

namespace {

TEST(WorkerPool, EveryItemOnceInContiguousBandsCallAfterCall) {
  const struct {
    std::size_t count;
    int bands;
  } cases[] = {{1, 8}, {7, 3}, {100, 1}, {100, 7}, {1000, 16}, {5, 5}, {64, 0}, {0, 4}, {17, 16}};
  WorkerPool pool(16);
  for (int repeat = 0; repeat < 50; ++repeat)
    for (const auto& c : cases) {
      std::vector<int> hits(c.count, 0);
      std::vector<std::pair<std::size_t, std::size_t>> bands(c.bands < 1 ? 1 : c.bands, {0, 0});
      std::vector<int> calls(bands.size(), 0);
      pool.runRanges(c.count, c.bands, [&](int band, std::size_t first, std::size_t last) {
        bands[band] = {first, last};
        ++calls[band];
        for (std::size_t i = first; i < last; ++i) ++hits[i];
      });
      for (std::size_t i = 0; i < c.count; ++i) ASSERT_EQ(hits[i], 1) << c.count << " / " << c.bands;
      if (c.count == 0) {
        for (int n : calls) EXPECT_EQ(n, 0);
        continue;
      }
      int used = c.bands < 1 ? 1 : c.bands;
      if (used > pool.threads()) used = pool.threads();
      if (static_cast<std::size_t>(used) > c.count) used = static_cast<int>(c.count);
      std::size_t expectedFirst = 0;
      for (int b = 0; b < used; ++b) {
        EXPECT_EQ(calls[b], 1);
        EXPECT_EQ(bands[b].first, expectedFirst) << "band " << b << " follows the one before";
        const std::size_t size = bands[b].second - bands[b].first;
        EXPECT_LE(size, c.count / used + 1);
        EXPECT_GE(size, c.count / used);
        expectedFirst = bands[b].second;
      }
      EXPECT_EQ(expectedFirst, c.count);
    }
}

// runRangesOn: a band a thread of the pool, or one call on the caller without a pool; every
// item once either way, and no call for no items.
TEST(WorkerPool, RangesOnAPoolOrWithoutOne) {
  WorkerPool pool(4);
  for (WorkerPool* on : {&pool, static_cast<WorkerPool*>(nullptr)})
    for (const std::size_t count : {std::size_t{0}, std::size_t{3}, std::size_t{1000}}) {
      std::vector<int> hits(count, 0);
      std::mutex lock;
      std::multiset<int> bandsCalled;
      runRangesOn(on, count, [&](int band, std::size_t first, std::size_t last) {
        {
          const std::lock_guard<std::mutex> hold(lock);
          bandsCalled.insert(band);
        }
        for (std::size_t i = first; i < last; ++i) ++hits[i];
      });
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(hits[i], 1) << count;
      const int bands = on == nullptr ? 1 : pool.threads();  // the scalar switch leaves one
      const int expected =
          count == 0 ? 0 : static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(bands)));
      std::multiset<int> each;
      for (int band = 0; band < expected; ++band) each.insert(band);
      EXPECT_EQ(bandsCalled, each) << count;
    }
}

TEST(WorkerPool, BandsRunOnThreadsThatAreKept) {
  if (scalarPathForced()) GTEST_SKIP() << "one thread under the scalar switch";
  WorkerPool pool(4);
  std::mutex lock;
  std::set<std::thread::id> first, later;
  auto record = [&](std::set<std::thread::id>& ids) {
    pool.runBands(4, [&](int) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::lock_guard<std::mutex> guard(lock);
      ids.insert(std::this_thread::get_id());
    });
  };
  record(first);
  for (int i = 0; i < 20; ++i) record(later);
  EXPECT_EQ(first.size(), 4u) << "each band on a thread of its own";
  for (const std::thread::id& id : later) EXPECT_EQ(first.count(id), 1u) << "no new thread for a later call";
}

TEST(WorkerPool, BandsNeverExceedTheThreads) {
  WorkerPool pool(3);
  std::atomic<int> highest{-1};
  pool.runBands(10, [&](int band) {
    int seen = highest.load();
    while (band > seen && !highest.compare_exchange_weak(seen, band)) {
    }
  });
  EXPECT_EQ(highest.load(), pool.threads() - 1);
  EXPECT_EQ(WorkerPool(0).threads(), 1);
  EXPECT_EQ(WorkerPool(1000).threads(), scalarPathForced() ? 1 : 256);
}

// Calls from several threads at once, and a call made from inside a band, complete: a band
// that finds every thread busy runs on its caller.
TEST(WorkerPool, ConcurrentAndNestedCallsComplete) {
  WorkerPool pool(4);
  std::atomic<long> total{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&] {
      for (int i = 0; i < 100; ++i)
        pool.runRanges(10, 3, [&](int, std::size_t first, std::size_t last) {
          total += static_cast<long>(last - first);
          pool.runRanges(4, 4, [&](int, std::size_t a, std::size_t b) { total += static_cast<long>(b - a); });
        });
    });
  for (std::thread& t : callers) t.join();
  // Each outer band makes an inner call of four items, however many bands each gets.
  const int outerBands = pool.threads() < 3 ? pool.threads() : 3;
  EXPECT_EQ(total.load(), 4 * 100 * (10 + outerBands * 4));
}

TEST(WorkerPool, BackgroundWorkGoesOnUntilJoined) {
  WorkerPool pool(4);
  std::atomic<int> workersSeen{0};
  std::atomic<bool> release{false};
  WorkerPool::Background background = pool.startBackground(4, [&](int worker) {
    EXPECT_GE(worker, 1);
    EXPECT_LT(worker, 4);
    ++workersSeen;
    while (!release.load()) std::this_thread::yield();
  });
  const int workers = background.workers();
  EXPECT_EQ(workers, scalarPathForced() ? 0 : 3);
  // The pool still serves calls while its threads are busy: on the caller.
  std::atomic<int> bandsRun{0};
  pool.runBands(4, [&](int) { ++bandsRun; });
  EXPECT_EQ(bandsRun.load(), pool.threads());
  release = true;
  background.join();
  EXPECT_EQ(workersSeen.load(), workers);
  // And its threads are free again afterwards.
  EXPECT_EQ(pool.startBackground(4, [](int) {}).workers(), workers);
}

// A call that returns frees what its workers signalled it with: when the last worker
// finishes just as the caller looks, the caller must still wait for that worker's signal
// to be given, or the signal lands in freed memory (ThreadSanitizer, which the CI runs on
// these tests, sees it at once; without it the write goes to whatever took the memory).
TEST(WorkerPool, CallsReturnOnlyOnceTheirWorkersAreDoneSignalling) {
  WorkerPool pool(4);
  std::atomic<int> calls{0};
  const int workers = scalarPathForced() ? 0 : 3;
  for (int i = 0; i < 500; ++i) {
    WorkerPool::Background background = pool.startBackground(4, [&](int) { calls.fetch_add(1); });
    // The workers are through their work (and maybe their signal) before the caller looks.
    while (calls.load() < (i + 1) * workers) std::this_thread::yield();
    background.join();
  }
  EXPECT_EQ(calls.load(), 500 * workers);
}

// Every caller's thread count goes through threadsFor: QUILTORA_THREADS (the test runs
// again with QUILTORA_THREADS=1) and the machine's threads are never passed.
TEST(ThreadSettings, NoCallerGetsMoreThanTheEngineMayUse) {
  const int most = availableThreads();
  EXPECT_GE(most, 1);
  EXPECT_LE(most, hardwareThreads());
  EXPECT_EQ(threadsFor(0), most);
  EXPECT_EQ(threadsFor(256), most);
  EXPECT_EQ(threadsFor(1), 1);
  const char* env = std::getenv("QUILTORA_THREADS");
  if (env != nullptr && std::atoi(env) >= 1 && std::atoi(env) <= hardwareThreads() && !scalarPathForced()) {
    EXPECT_EQ(most, std::atoi(env));
  }
  if (scalarPathForced()) {
    EXPECT_EQ(most, 1);
  }
}

}  // namespace
