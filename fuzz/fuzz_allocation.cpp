/*
 * Keeps one count of live blocks: up when an allocation succeeds, down when a block is released.
 * Refused requests and releases of null leave it alone, so the two stay balanced.
 */
#include "fuzz/fuzz_allocation.h"

#include "common/aligned_buffer.h"
#include "imagefile/pixel_image.h"

namespace {

long live = 0;

void* countedAllocate(std::size_t bytes) {
  if (bytes > kFuzzAllocationLimit) return nullptr;
  void* block = alignedAllocate(bytes);
  if (block != nullptr) ++live;
  return block;
}

void countedRelease(void* block) {
  if (block != nullptr) --live;
  alignedRelease(block);
}

}  // namespace

void installFuzzAllocation() {
  static bool installed = false;
  if (installed) return;
  setAllocationHooks(countedAllocate, countedRelease);
  installed = true;
}

long liveFuzzBlocks() { return live; }
