// The score from which the acceptance rule turns a candidate away without a draw, so that
// the placing of an offer can pass over every cell whose lowest score reaches it: the rule
// is then not run there, and no draw of the generator is skipped or added.
#pragma once

#include <cstddef>
#include <cstdint>

#include "composer/composition_settings.h"

// A bound b for a cell whose best score is best: acceptCandidate(score, best, settings, g)
// returns false without drawing from g for every score >= b. At most one part in ten
// million above the least such score (so a few more candidates are looked at than need
// be); INT32_MAX, which passes nothing over, for a repeat percentage below -5 percent,
// where candidates more than 5 percent worse are let in.
std::int32_t rejectionBound(std::int32_t best, const CompositionSettings& settings);
// rejectionBound of best[i] into bounds[i], for count cells at once.
void rejectionBounds(const std::int32_t* best, std::size_t count, const CompositionSettings& settings,
                     std::int32_t* bounds);
