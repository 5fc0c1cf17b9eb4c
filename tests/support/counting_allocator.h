// An allocation hook pair for tests: counts live blocks and can be told to fail, so that
// a test sees whether a failing reader leaves anything allocated.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "common/aligned_buffer.h"
#include "imagefile/pixel_image.h"

struct CountingAllocator {
  static inline long live = 0;            // blocks handed out and not yet released
  static inline long allocations = 0;     // allocate calls that succeeded
  static inline long failAfter = -1;      // when >= 0: that many more successes, then failures
  static inline std::size_t largest = 0;  // the largest block asked for

  static void* allocate(std::size_t n) {
    if (n > largest) largest = n;
    if (failAfter == 0) return nullptr;
    if (failAfter > 0) --failAfter;
    void* p = alignedAllocate(n);
    if (p) {
      ++live;
      ++allocations;
    }
    return p;
  }
  static void release(void* p) {
    if (p) --live;
    alignedRelease(p);
  }
  // Installs the pair with fresh counts.
  static void install() {
    live = 0;
    allocations = 0;
    largest = 0;
    failAfter = -1;
    setAllocationHooks(&CountingAllocator::allocate, &CountingAllocator::release);
  }
};
