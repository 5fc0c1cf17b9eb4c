// The source indexes one box of filter 1 takes along one axis.
#pragma once

#include <cmath>
#include <cstdint>

// The indexes a box from start to end takes along one axis: first, first + 1, ... while
// below end, of which those below size lie in the source. Positions reach at most about
// 2^37 in magnitude (step and size are both at most 2^18), so 64 bits hold them.
struct BoxSpan {
  std::int64_t first = 0;
  std::int64_t count = 0;   // indexes taken, inside the source or not
  std::int64_t inside = 0;  // one past the last taken index inside the source
};

inline BoxSpan boxSpan(float start, float end, std::int32_t size) {
  BoxSpan span;
  span.first = start <= 0 ? 0 : static_cast<std::int64_t>(start);
  const auto past = static_cast<std::int64_t>(std::ceil(static_cast<double>(end)));
  span.count = past > span.first ? past - span.first : 0;
  span.inside = past < size ? past : size;
  if (span.inside < span.first) span.inside = span.first;
  return span;
}
