// The acceptance rule: outright, never, or by a draw of the generator.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "composer/acceptance_rule.h"
#include "composer/rejection_bound.h"
#include "composer/tile_comparators.h"

namespace {

CompositionSettings repeat(const char* count, const char* percent) {
  CompositionSettings s = initialCompositionSettings();
  s.repeatCount = parseCount(count);
  s.repeatFraction = parsePercent(percent);
  return s;
}

struct Case {
  const char* why;
  std::int32_t score, best;
  const char *count, *percent;
  int divisor;  // 0: decided without a draw, accept tells how; else accept iff r % divisor == 0
  bool accept;
};

TEST(AcceptanceRule, OutrightRandomOrNever) {
  const Case cases[] = {
      {"a perfect score, even against a best of 0", 0, 0, "8", "50", 0, true},
      {"a non-zero score against a best of 0", 1, 0, "8", "50", 0, false},
      {"g = 0.6 beats the repeat fraction", 400, 1000, "8", "50", 0, true},
      {"g = -0.1", 1100, 1000, "8", "50", 0, false},
      {"g = -0.05 exactly (as floats)", 1050, 1000, "8", "50", 0, false},
      {"NO_SCORE against the Large start value", NO_SCORE, 201326592, "0", "0", 0, false},
      {"the first candidate of a cell", 587520, 201326592, "8", "50", 0, true},
      {"g = 0.2: k = 9 x 0.3 / 0.51 + 1 = 6", 800, 1000, "8", "50", 6, false},
      {"g = 0.5 equals the fraction: k = 1", 500, 1000, "8", "50", 1, true},
      {"equal score with fraction 0: k = 1", 1000, 1000, "8", "0", 1, true},
      {"g = -0.04 with count 0: k = 0.54 / 0.51 + 1", 1040, 1000, "0", "50", 2, false},
      {"count 9999, g = 0: k = 10000 x 0.5 / 0.51 + 1", 1000, 1000, "9999", "50", 9804, false},
  };
  for (const Case& c : cases) {
    const CompositionSettings s = repeat(c.count, c.percent);
    for (std::uint32_t seed : {0u, 1u, 77u, 4000000000u}) {
      Generator generator, copy;
      generator.seed(seed);
      copy.seed(seed);
      const bool accepted = acceptCandidate(c.score, c.best, s, generator);
      if (c.divisor == 0) {
        EXPECT_EQ(accepted, c.accept) << c.why;
        EXPECT_EQ(generator.state, copy.state) << c.why << ": no draw";
      } else {
        const int r = copy.next();
        EXPECT_EQ(accepted, r % c.divisor == 0) << c.why << ", seed " << seed;
        EXPECT_EQ(generator.state, copy.state) << c.why << ": one draw";
      }
    }
  }
}

// With the initial settings one candidate in six at g = 0.2 gets in: exactly the draws that
// are multiples of 6, in the generator's order.
TEST(AcceptanceRule, DrawsFollowTheGeneratorSequence) {
  const CompositionSettings s = initialCompositionSettings();
  Generator generator, copy;
  generator.seed(12345);
  copy.seed(12345);
  int accepted = 0;
  for (int i = 0; i < 600; ++i) {
    const bool a = acceptCandidate(800, 1000, s, generator);
    EXPECT_EQ(a, copy.next() % 6 == 0);
    accepted += a ? 1 : 0;
  }
  EXPECT_GT(accepted, 60);
  EXPECT_LT(accepted, 140);
}

// A negative repeat count (typed while a job ran) or a fraction of -0.01 would make the
// divisor 0, negative or not a number; the rule still decides, and lets the candidate in.
TEST(AcceptanceRule, DegenerateDivisorsStillDecide) {
  Generator generator;
  generator.seed(3);
  CompositionSettings s = repeat("-50", "50");
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(acceptCandidate(800, 1000, s, generator));
  s.repeatFraction = -0.01f;
  EXPECT_TRUE(acceptCandidate(1000, 1000, s, generator));
  s.repeatCount = 2147483647;
  s.repeatFraction = parsePercent("-0.99");
  acceptCandidate(1000, 1000, s, generator);  // a huge divisor: defined, whatever it decides
}

// Whether the rule turns score away against best without a draw.
bool rejectedWithoutDraw(std::int32_t score, std::int32_t best, const CompositionSettings& s) {
  Generator generator;
  generator.seed(1);
  const std::uint32_t before = generator.state;
  return !acceptCandidate(score, best, s, generator) && generator.state == before;
}

// The bound early rejection passes cells over at: every score from it up is turned away
// without a draw, and it lies within one part in a few million of the least such score.
TEST(RejectionBound, EveryScoreFromTheBoundUpIsTurnedAwayWithoutADraw) {
  const char* fractions[] = {"50", "0", "100", "-5", "20"};
  const std::int32_t bests[] = {0,   1,    2,    3,     19,     20,       21,       100,
                                999, 1000, 1001, 65536, 587520, 12582912, 50331648, 201326592};
  for (const char* percent : fractions) {
    const CompositionSettings s = repeat("8", percent);
    for (std::int32_t best : bests) {
      const std::int32_t bound = rejectionBound(best, s);
      ASSERT_GE(bound, 1) << percent << " " << best << ": a score of 0 is always taken";
      for (std::int32_t score : {bound, bound + 1, bound + 7, bound + bound / 3, NO_SCORE})
        EXPECT_TRUE(rejectedWithoutDraw(score, best, s)) << percent << " best " << best << " score " << score;
      // The least score turned away, searched from below: the bound is at or just above it.
      std::int32_t least = best == 0 ? 1 : best;
      while (!rejectedWithoutDraw(least, best, s)) ++least;
      EXPECT_LE(least, bound) << percent << " " << best;
      EXPECT_LE(bound - least, best / 4000000 + 2) << percent << " " << best;
    }
  }
  // Below -5 percent a candidate more than 5 percent worse is let in: nothing is passed over.
  EXPECT_EQ(rejectionBound(1000, repeat("8", "-6")), 2147483647);
}

// The bounds of a row of cells at once are each cell's own, for bests of every kind (the
// row's length not a multiple of any vector's, so its tail is worked out too).
TEST(RejectionBound, ARowOfBoundsIsEachCellsBound) {
  std::mt19937 random(5);
  std::vector<std::int32_t> bests = {0, 1, 2, -1, -2147483647 - 1, 2147483647, 2045222521, 2045222522, 201326592};
  while (bests.size() < 301) bests.push_back(static_cast<std::int32_t>(random()));
  for (const char* percent : {"50", "0", "-5", "-6"}) {
    const CompositionSettings s = repeat("8", percent);
    std::vector<std::int32_t> bounds(bests.size(), 0);
    rejectionBounds(bests.data(), bests.size(), s, bounds.data());
    for (std::size_t i = 0; i < bests.size(); ++i)
      ASSERT_EQ(bounds[i], rejectionBound(bests[i], s)) << percent << " best " << bests[i];
  }
  // Against 0 only a score of 0 gets in; a best below 0, or one whose bound would not fit,
  // passes nothing over.
  const CompositionSettings s = repeat("8", "50");
  EXPECT_EQ(rejectionBound(0, s), 1);
  EXPECT_EQ(rejectionBound(-1, s), 2147483647);
  EXPECT_EQ(rejectionBound(2147483647, s), 2147483647);
  EXPECT_EQ(rejectionBound(1000, s), 1051);
}

// The rule's arithmetic and its draw apart give the rule: the same answer from the same
// draws, for scores and bests of every kind and the settings' edges.
TEST(AcceptanceRule, ItsOddsAndItsDrawGiveTheRule) {
  std::mt19937 random(77);
  const CompositionSettings settings[] = {repeat("8", "50"),   repeat("9999", "0"),  repeat("0", "100"),
                                          repeat("-50", "50"), repeat("8", "-0.99"), repeat("2147483647", "-0.99")};
  for (const CompositionSettings& s : settings)
    for (int i = 0; i < 20000; ++i) {
      const std::int32_t best = static_cast<std::int32_t>(random() % 4 == 0 ? random() % 3 : random() % 200000);
      std::int32_t score = static_cast<std::int32_t>(static_cast<double>(best) *
                                                     std::uniform_real_distribution<double>(0.0, 1.2)(random));
      if (i % 97 == 0) score = NO_SCORE;
      Generator a, b;
      a.seed(static_cast<std::uint32_t>(i));
      b.seed(static_cast<std::uint32_t>(i));
      const CandidateOdds odds = candidateOdds(score, best, s);
      ASSERT_EQ(decideCandidate(odds, b), acceptCandidate(score, best, s, a)) << score << " against " << best;
      ASSERT_EQ(a.state, b.state) << score << " against " << best;
      if (odds.kind == CandidateOdds::Kind::Drawn) {
        ASSERT_GE(odds.divisor, 1);
      }
    }
}

}  // namespace
