// Whether a candidate replaces the MiniPic in a cell: at once when it is clearly better,
// never when it is more than 5 percent worse, at random in between.
#pragma once

#include <cstdint>

#include "common/generator.h"
#include "composer/composition_settings.h"

// score is the candidate's, best the cell's current one. Draws from generator only in the
// random band, so the sequence of draws is part of the result.
bool acceptCandidate(std::int32_t score, std::int32_t best, const CompositionSettings& settings,
                     Generator& generator);
