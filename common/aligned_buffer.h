// Aligned scratch buffers: the allocation pair installed as the picture allocation hooks
// and used directly for MiniPics and the composer's tables and working copies.
#pragma once

#include <cstddef>

// Returns a block of at least n bytes whose address is a multiple of 32, or nullptr when
// the standard allocator fails. The block is n + 32 bytes from malloc; the distance from
// its start to the returned address (1 to 32) is kept in the byte just before it.
void* alignedAllocate(std::size_t n);

// Releases a block from alignedAllocate; nullptr is ignored.
void alignedRelease(void* block);

#include <memory>

// Releases a block of alignedAllocate: the deleter of AlignedArray.
struct AlignedRelease {
  void operator()(void* block) const { alignedRelease(block); }
};

// An array in a block of alignedAllocate, released with it; null when memory ran out.
template <class T>
using AlignedArray = std::unique_ptr<T[], AlignedRelease>;

// count elements of T, uninitialised (T must be trivial); null on overflow or no memory.
template <class T>
AlignedArray<T> alignedArray(std::size_t count) {
  if (count > static_cast<std::size_t>(-1) / sizeof(T)) return AlignedArray<T>();
  return AlignedArray<T>(static_cast<T*>(alignedAllocate(count * sizeof(T))));
}
