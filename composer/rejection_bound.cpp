#include "composer/rejection_bound.h"

#include <limits>

namespace {

constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::max();

// The rule rejects without a draw when g <= -0.05 and not g > repeatFraction: with a
// fraction of -0.05 or more the first implies the second.
bool boundsApply(const CompositionSettings& settings) { return settings.repeatFraction >= -0.05f; }

// The bound where boundsApply, without a branch, so that a row of them is vector code.
inline std::int32_t boundOf(std::int32_t best) {
  // score >= bound gives score / best > 1.0500001 exactly, so the double 1 - score / best is
  // at most -0.05000009 and its rounding to float at most -0.05f: rejected.
  const double bound = static_cast<double>(best) * 1.0500001 + 1;
  // A best of 0 or less is not scaled (only a score of 0 gets in against 0); its bound is
  // never converted from a double out of range.
  const double held = bound < 1 ? 1 : bound;
  const std::int32_t scaled = held >= static_cast<double>(kNone) ? kNone : static_cast<std::int32_t>(held);
  return best > 0 ? scaled : (best == 0 ? 1 : kNone);
}

}  // namespace

std::int32_t rejectionBound(std::int32_t best, const CompositionSettings& settings) {
  return boundsApply(settings) ? boundOf(best) : kNone;
}

void rejectionBounds(const std::int32_t* best, std::size_t count, const CompositionSettings& settings,
                     std::int32_t* bounds) {
  if (!boundsApply(settings)) {
    for (std::size_t i = 0; i < count; ++i) bounds[i] = kNone;
    return;
  }
  for (std::size_t i = 0; i < count; ++i) bounds[i] = boundOf(best[i]);
}
