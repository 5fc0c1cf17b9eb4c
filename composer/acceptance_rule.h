// Whether a candidate replaces the MiniPic in a cell: at once when it is clearly better,
// never when it is more than 5 percent worse, at random in between.
#pragma once

#include <cstdint>

#include "common/generator.h"
#include "composer/composition_settings.h"

// score is the candidate's, best the cell's current one. Draws from generator only in the
// random band, so the sequence of draws is part of the result.
bool acceptCandidate(std::int32_t score, std::int32_t best, const CompositionSettings& settings, Generator& generator);

// The rule's arithmetic before its draw: a pure function of the two scores and the
// settings, so it may be worked out on any thread ahead of the draw and used while the
// cell's best score is still the one it was worked out for.
struct CandidateOdds {
  enum class Kind : std::uint8_t { Rejected, Accepted, Drawn };
  Kind kind = Kind::Rejected;
  int divisor = 1;  // Drawn: a draw that is a multiple of it takes the candidate (at least 1)
};
CandidateOdds candidateOdds(std::int32_t score, std::int32_t best, const CompositionSettings& settings);

// acceptCandidate with its arithmetic done: draws from generator only for Drawn.
inline bool decideCandidate(const CandidateOdds& odds, Generator& generator) {
  if (odds.kind != CandidateOdds::Kind::Drawn) return odds.kind == CandidateOdds::Kind::Accepted;
  return generator.next() % odds.divisor == 0;
}
