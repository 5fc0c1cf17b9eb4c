/*
 * Splits several item counts into bands with runInBands, records what each callback was given, and
 * then walks the bands in index order to check that they join up from 0 to the count.
 */
#include "common/worker_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// Every item is worked on exactly once, by bands that are contiguous, in order, and of
// nearly equal size, whatever the ratio of items to bands.
TEST(WorkerThreads, BandsCoverEveryItemOnceInOrder) {
  struct Split {
    std::size_t count;
    int bands;
  };
  for (const Split s : {Split{1, 1}, Split{10, 3}, Split{3, 10}, Split{1000, 7}, Split{17, 16}, Split{5, 0}}) {
    std::vector<int> owner(s.count, -1);
    std::vector<std::size_t> firsts(static_cast<std::size_t>(s.bands > 0 ? s.bands : 1), 0);
    std::vector<std::size_t> lasts(firsts.size(), 0);
    std::vector<int> calls(firsts.size(), 0);
    runInBands(s.count, s.bands, [&](int band, std::size_t first, std::size_t last) {
      ++calls[static_cast<std::size_t>(band)];
      firsts[static_cast<std::size_t>(band)] = first;
      lasts[static_cast<std::size_t>(band)] = last;
      // An item starts at -1, takes its band's number on the first visit and turns -2 on a second,
      // so the final check for 0 or more catches both missed and repeated items.
      for (std::size_t i = first; i < last; ++i) owner[i] = owner[i] == -1 ? band : -2;
    });
    // Fewer than one band counts as one, and bands never outnumber items: 3 items in 10 bands use
    // 3.
    const int used = s.bands < 1 ? 1 : static_cast<int>(std::min<std::size_t>(s.count, static_cast<std::size_t>(s.bands)));
    std::size_t expectedFirst = 0;
    for (int band = 0; band < used; ++band) {
      const auto b = static_cast<std::size_t>(band);
      EXPECT_EQ(calls[b], 1) << s.count << "/" << s.bands << " band " << band;
      EXPECT_EQ(firsts[b], expectedFirst);
      const std::size_t size = lasts[b] - firsts[b];
      // For 10 items in 3 bands, sizes may be 3 or 4.
      EXPECT_TRUE(size == s.count / used || size == s.count / used + 1) << size;
      expectedFirst = lasts[b];
    }
    EXPECT_EQ(expectedFirst, s.count);
    for (std::size_t i = 0; i < s.count; ++i) EXPECT_GE(owner[i], 0) << i;
  }
  int calls = 0;
  runInBands(0, 4, [&](int, std::size_t, std::size_t) { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
