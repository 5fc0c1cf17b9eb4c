/*
 * Gets 32-byte alignment out of plain malloc by allocating extra and storing the shift just before
 * the block, where release reads it back.
 */
#include "common/aligned_buffer.h"

#include <cstdint>
#include <cstdlib>

void* alignedAllocate(std::size_t n) {
  if (n > SIZE_MAX - 32) return nullptr;
  auto* base = static_cast<unsigned char*>(std::malloc(n + 32));
  if (base == nullptr) return nullptr;
  // An already aligned base still moves by 32, which leaves room for the stored byte.
  const std::size_t distance = 32 - (reinterpret_cast<std::uintptr_t>(base) % 32);  // 1 to 32
  unsigned char* block = base + distance;
  block[-1] = static_cast<unsigned char>(distance);
  return block;
}

void alignedRelease(void* block) {
  if (block == nullptr) return;
  auto* p = static_cast<unsigned char*>(block);
  std::free(p - p[-1]);
}
