#include "composer/rejection_bound.h"

#include <limits>

std::int32_t rejectionBound(std::int32_t best, const CompositionSettings& settings) {
  constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::max();
  // The rule rejects without a draw when g <= -0.05 and not g > repeatFraction: with a
  // fraction of -0.05 or more the first implies the second.
  if (!(settings.repeatFraction >= -0.05f)) return kNone;
  if (best <= 0) return best == 0 ? 1 : kNone;  // against 0 only a score of 0 gets in
  // score >= bound gives score / best > 1.0500001 exactly, so the double 1 - score / best is
  // at most -0.05000009 and its rounding to float at most -0.05f: rejected.
  const double bound = static_cast<double>(best) * 1.0500001 + 1;
  return bound >= static_cast<double>(kNone) ? kNone : static_cast<std::int32_t>(bound);
}
