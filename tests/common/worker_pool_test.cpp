// The worker pool: every item in exactly one band, bands cut as runInBands cuts them, and
// the same threads serving call after call.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "common/worker_pool.h"

namespace {

TEST(WorkerPool, EveryItemOnceInContiguousBandsCallAfterCall) {
  const struct {
    std::size_t count;
    int bands;
  } cases[] = {{1, 8}, {7, 3}, {100, 1}, {100, 7}, {1000, 16}, {5, 5}, {64, 0}};
  for (int repeat = 0; repeat < 50; ++repeat)
    for (const auto& c : cases) {
      std::vector<int> hits(c.count, 0);
      std::vector<std::pair<std::size_t, std::size_t>> bands(c.bands < 1 ? 1 : c.bands, {0, 0});
      runOnWorkerPool(c.count, c.bands, [&](int band, std::size_t first, std::size_t last) {
        bands[band] = {first, last};
        for (std::size_t i = first; i < last; ++i) ++hits[i];
      });
      for (std::size_t i = 0; i < c.count; ++i) ASSERT_EQ(hits[i], 1) << c.count << " / " << c.bands;
      const int used = c.bands < 1 ? 1 : (static_cast<std::size_t>(c.bands) > c.count ? static_cast<int>(c.count) : c.bands);
      std::size_t expectedFirst = 0;
      for (int b = 0; b < used; ++b) {
        EXPECT_EQ(bands[b].first, expectedFirst) << "band " << b << " follows the one before";
        const std::size_t size = bands[b].second - bands[b].first;
        EXPECT_LE(size, c.count / used + 1);
        EXPECT_GE(size, c.count / used);
        expectedFirst = bands[b].second;
      }
      EXPECT_EQ(expectedFirst, c.count);
    }
}

TEST(WorkerPool, BandsRunOnThreadsThatAreKept) {
  std::mutex lock;
  std::set<std::thread::id> first, later;
  auto record = [&](std::set<std::thread::id>& ids) {
    runOnWorkerPool(64, 4, [&](int, std::size_t, std::size_t) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::lock_guard<std::mutex> guard(lock);
      ids.insert(std::this_thread::get_id());
    });
  };
  record(first);
  for (int i = 0; i < 20; ++i) record(later);
  EXPECT_GT(first.size(), 1u) << "bands ran on more than the calling thread";
  for (const std::thread::id& id : later) EXPECT_EQ(first.count(id), 1u) << "no new thread for a later call";
}

TEST(WorkerPool, CallsFromSeveralThreadsTakeTurns) {
  std::atomic<long> total{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&] {
      for (int i = 0; i < 100; ++i)
        runOnWorkerPool(10, 3, [&](int, std::size_t first, std::size_t last) {
          total += static_cast<long>(last - first);
        });
    });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(total.load(), 4 * 100 * 10);
}

}  // namespace
