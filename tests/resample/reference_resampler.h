// A second, deliberately literal resampler for cross-checking: every loop walks exactly as
// the rules are worded (no spans, no skipped pieces), so it is only fit for small pictures
// whose positions stay well inside float's whole numbers.
#pragma once

#include <cstdint>
#include <vector>

struct ReferencePicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // 4 bytes a pixel, blue, green, red, unused
};

ReferencePicture referenceResample(const ReferencePicture& source, int width, int height, int filter, int aspect);
