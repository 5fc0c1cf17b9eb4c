// A cell's candidate list keeps the best of what it is offered, in database order, and the
// lowest score it left off, however much room it has to spare while it is filled: the lists
// and bounds of the best placement depend on nothing else.
#include "composer/candidate_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace {

struct Expected {
  std::vector<Candidate> kept;
  std::int32_t leftOff = kNothingLeftOff;
};

// The `length` best of the offers by score, then place, and the lowest score of the rest.
Expected bestOf(std::vector<Candidate> offers, std::int32_t length) {
  std::sort(offers.begin(), offers.end(), candidateBefore);
  Expected expected;
  for (std::size_t i = 0; i < offers.size(); ++i) {
    if (i < static_cast<std::size_t>(length)) expected.kept.push_back(offers[i]);
    else expected.leftOff = std::min(expected.leftOff, offers[i].score);
  }
  return expected;
}

TEST(CandidateLists, KeepTheBestAndTheLowestLeftOffWithAnyRoomToSpare) {
  std::mt19937 random(7);
  const std::int32_t lengths[] = {0, 1, 3, 8, 64};
  const std::int32_t spares[] = {0, 1, 4, 32};
  const int offerCounts[] = {0, 1, 7, 8, 9, 100, 1000};
  for (const std::int32_t spare : spares) {
    std::vector<std::int32_t> slotLengths;
    std::vector<std::vector<Candidate>> offered;
    // Every length with every count of offers, scores from a small range so that ties are common.
    for (const std::int32_t length : lengths)
      for (const int count : offerCounts) {
        slotLengths.push_back(length);
        std::vector<Candidate> offers;
        std::uniform_int_distribution<int> score(0, count / 4 + 2);
        for (int p = 0; p < count; ++p)
          offers.push_back(
              Candidate{score(random), p, static_cast<std::uint8_t>(p % 4), static_cast<std::uint8_t>(p % 2), 0});
        offered.push_back(offers);
      }
    CandidateLists lists;
    ASSERT_TRUE(lists.make(slotLengths.size(), slotLengths.data(), spare));
    EXPECT_EQ(lists.capacity(), static_cast<std::size_t>(std::accumulate(slotLengths.begin(), slotLengths.end(), 0)));
    std::vector<Expected> expected;
    for (std::size_t slot = 0; slot < offered.size(); ++slot)
      expected.push_back(bestOf(offered[slot], slotLengths[slot]));
    // Offered slot by slot in turns, as a sweep offers a block of MiniPics to every cell.
    for (std::size_t p = 0; p < 1000; ++p)
      for (std::size_t slot = 0; slot < offered.size(); ++slot)
        if (p < offered[slot].size()) {
          lists.offer(slot, offered[slot][p]);
          // While it is filled, a list's leftOff is the score of a candidate it will not
          // keep: the sweeps pass over whatever does not score below it.
          const std::int32_t leftOff = lists.leftOff(slot);
          EXPECT_GE(leftOff, expected[slot].leftOff);
          if (!expected[slot].kept.empty() && leftOff != kNothingLeftOff) {
            EXPECT_GE(leftOff, expected[slot].kept.back().score);
          }
        }
    lists.finish();
    for (std::size_t slot = 0; slot < offered.size(); ++slot) {
      SCOPED_TRACE(testing::Message() << "spare " << spare << ", length " << slotLengths[slot] << ", offers "
                                      << offered[slot].size());
      const Expected& want = expected[slot];
      ASSERT_EQ(lists.count(slot), static_cast<std::int32_t>(want.kept.size()));
      for (std::size_t i = 0; i < want.kept.size(); ++i) {
        EXPECT_EQ(lists.list(slot)[i].miniPic, want.kept[i].miniPic);
        EXPECT_EQ(lists.list(slot)[i].score, want.kept[i].score);
        EXPECT_EQ(lists.list(slot)[i].mode, want.kept[i].mode);
        EXPECT_EQ(lists.list(slot)[i].mirrored, want.kept[i].mirrored);
      }
      EXPECT_EQ(lists.leftOff(slot), want.leftOff);
    }
  }
}

}  // namespace
