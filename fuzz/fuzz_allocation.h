// The allocation hooks every fuzz target installs: the program's aligned pair, counted, and
// refusing blocks above a limit. The count lets a target check that a reader releases what
// it allocated; the limit keeps a tiny file that claims a huge picture from taking the
// fuzzer's memory, and exercises each reader's out-of-memory path instead.
#pragma once

#include <cstddef>

// 64 MB: a 4096 x 4096 picture.
constexpr std::size_t kFuzzAllocationLimit = std::size_t{64} << 20;

// Installs the pair on the first call; later calls do nothing.
void installFuzzAllocation();

// Blocks handed out by the pair and not yet released.
long liveFuzzBlocks();
