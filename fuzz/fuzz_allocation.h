// The allocation hooks every fuzz target installs: the program's aligned pair, counted, and
// refusing blocks above a limit. The count lets a target check that a reader releases what
// it allocated; the limit keeps a tiny file that claims a huge picture from taking the
// fuzzer's memory, and exercises each reader's out-of-memory path instead.
#pragma once

#include <cstddef>

// 4 MB: a 1024 x 1024 picture. Filling larger pictures reaches no other code, and only
// slows the fuzz runs down to the speed of memory.
constexpr std::size_t kFuzzAllocationLimit = std::size_t{4} << 20;

// Installs the pair on the first call; later calls do nothing.
void installFuzzAllocation();

// Blocks handed out by the pair and not yet released.
long liveFuzzBlocks();
