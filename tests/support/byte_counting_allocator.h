// An allocation hook pair for tests that counts the bytes held through the hooks, and the
// most ever held at once, on any number of threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>

#include "common/aligned_buffer.h"
#include "imagefile/pixel_image.h"

struct ByteCountingAllocator {
  static inline std::atomic<std::size_t> held{0};
  static inline std::atomic<std::size_t> mostHeld{0};

  // Each block carries its size in the 32 bytes before it, which keeps its alignment.
  static void* allocate(std::size_t n) {
    auto* base = static_cast<unsigned char*>(alignedAllocate(n + 32));
    if (base == nullptr) return nullptr;
    std::memcpy(base, &n, sizeof n);
    const std::size_t now = held.fetch_add(n) + n;
    std::size_t most = mostHeld.load();
    while (now > most && !mostHeld.compare_exchange_weak(most, now)) {
    }
    return base + 32;
  }
  static void release(void* block) {
    if (block == nullptr) return;
    unsigned char* base = static_cast<unsigned char*>(block) - 32;
    std::size_t n;
    std::memcpy(&n, base, sizeof n);
    held.fetch_sub(n);
    alignedRelease(base);
  }
  static void install() {
    held = 0;
    mostHeld = 0;
    setAllocationHooks(&ByteCountingAllocator::allocate, &ByteCountingAllocator::release);
  }
};
