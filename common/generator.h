// The pseudo-random generator of the acceptance rule, our own so that a seed gives the same
// mosaic everywhere: state = state * 214013 + 2531011 (mod 2^32), result bits 16 to 30.
// Each program owns its generator (the desktop program seeds it with the tick count at
// start, the batch tool with --seed) and lends it to the runs it starts.
#pragma once

#include <cstdint>

struct Generator {
  std::uint32_t state = 1;

  void seed(std::uint32_t s) { state = s; }
  // A whole number from 0 to 32767.
  int next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};
