#include "composer/acceptance_rule.h"

#include <limits>

CandidateOdds candidateOdds(std::int32_t score, std::int32_t best, const CompositionSettings& settings) {
  CandidateOdds odds;
  if (score == 0) {
    odds.kind = CandidateOdds::Kind::Accepted;
    return odds;
  }
  if (best == 0) return odds;  // any other score is infinitely worse
  const float g = static_cast<float>(1.0 - static_cast<double>(score) / best);
  if (g > settings.repeatFraction) {
    odds.kind = CandidateOdds::Kind::Accepted;
    return odds;
  }
  if (g <= -0.05f) return odds;  // also every NO_SCORE
  const double k = (static_cast<double>(settings.repeatCount) + 1) *
                       (static_cast<double>(settings.repeatFraction) - g) /
                       (static_cast<double>(settings.repeatFraction) + 0.01f) +
                   1;
  // A negative repeat count (text typed while a job ran is not checked) or a fraction of
  // exactly -0.01 would make k 0, negative or not a number; at least 1 keeps the modulo
  // defined and lets such candidates in, as k = 1 does.
  odds.kind = CandidateOdds::Kind::Drawn;
  if (k >= static_cast<double>(std::numeric_limits<int>::max())) odds.divisor = std::numeric_limits<int>::max();
  else if (k >= 1) odds.divisor = static_cast<int>(k);
  return odds;
}

bool acceptCandidate(std::int32_t score, std::int32_t best, const CompositionSettings& settings, Generator& generator) {
  return decideCandidate(candidateOdds(score, best, settings), generator);
}
