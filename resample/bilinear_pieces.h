// How filter 2 cuts a box into pieces along one axis, and the two source indexes each
// piece interpolates between.
#pragma once

#include <cstdint>

constexpr std::int32_t kOutside = -1;

// The two source indexes a piece starting at position a interpolates between along one axis,
// kOutside for an index outside the picture.
struct PieceTaps {
  std::int32_t low = kOutside;
  std::int32_t high = kOutside;
};

inline PieceTaps pieceTaps(float a, std::int32_t size) {
  PieceTaps taps;
  if (a < -1.0f || a >= static_cast<float>(size)) return taps;
  if (a < 0.0f) {
    taps.high = 0;
    return taps;
  }
  taps.low = static_cast<std::int32_t>(a);
  if (static_cast<double>(a) < static_cast<double>(size) - 1.0) taps.high = taps.low + 1;
  return taps;
}

// The whole number at or below a. Pieces only start between -1 and the source's size, so a
// cast does it without a library call.
inline double wholeBelow(float a) {
  const auto whole = static_cast<double>(static_cast<std::int32_t>(a));
  return whole > a ? whole - 1.0 : whole;
}

// Where a piece starting at a ends: the next whole number above a, or the box's end first.
inline float pieceEnd(float a, float boxEnd) {
  const auto next = static_cast<float>(wholeBelow(a) + 1.0);
  return boxEnd < next ? boxEnd : next;
}

// The piece's midpoint within its unit square.
inline float pieceFraction(float a, float b) {
  return static_cast<float>((static_cast<double>(a) + static_cast<double>(b)) / 2.0 - wholeBelow(a));
}

// Pieces starting below -1 or at or past size interpolate only black and add exactly
// nothing, so the walk starts at -1 and stops at size. That also keeps it to positions where
// every whole number is a float: far outside, adding 1 to a float no longer moves it.
inline float firstUsefulStart(float boxStart) { return boxStart < -1.0f ? -1.0f : boxStart; }

inline bool takesAny(float boxStart, float boxEnd, std::int32_t size) {
  const float a = firstUsefulStart(boxStart);
  return a < boxEnd && a < static_cast<float>(size);
}
