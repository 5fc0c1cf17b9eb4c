// An allocation hook pair for tests that measures memory in bytes: what is live, its peak,
// and what was live when a block of a watched size was last handed out (to see what a
// program still held at the moment it read a picture of that size).
#pragma once

#include <cstddef>
#include <mutex>
#include <unordered_map>

#include "common/aligned_buffer.h"
#include "imagefile/pixel_image.h"

struct MeasuringAllocator {
  static inline std::mutex lock;
  static inline std::unordered_map<void*, std::size_t> blocks;
  static inline std::size_t live = 0;
  static inline std::size_t peak = 0;
  static inline std::size_t watchedSize = 0;    // 0: none
  static inline std::size_t liveAtWatched = 0;  // live bytes before the last watched block
  static inline long watchedCount = 0;

  static void* allocate(std::size_t n) {
    void* p = alignedAllocate(n);
    if (p == nullptr) return nullptr;
    std::lock_guard<std::mutex> hold(lock);
    if (n == watchedSize) {
      liveAtWatched = live;
      ++watchedCount;
    }
    blocks[p] = n;
    live += n;
    if (live > peak) peak = live;
    return p;
  }
  static void release(void* p) {
    if (p == nullptr) return;
    {
      std::lock_guard<std::mutex> hold(lock);
      const auto it = blocks.find(p);
      if (it != blocks.end()) {
        live -= it->second;
        blocks.erase(it);
      }
    }
    alignedRelease(p);
  }
  // Installs the pair; blocks handed out before are released through it unmeasured.
  static void install(std::size_t watch) {
    std::lock_guard<std::mutex> hold(lock);
    blocks.clear();
    live = peak = liveAtWatched = 0;
    watchedSize = watch;
    watchedCount = 0;
    setAllocationHooks(&MeasuringAllocator::allocate, &MeasuringAllocator::release);
  }
  // The peak from now on starts at what is live now.
  static void restartPeak() {
    std::lock_guard<std::mutex> hold(lock);
    peak = live;
  }
};
