// How many threads the engine may use, and running independent bands of work on them.
//
// Two environment variables, each read once when first needed:
//  - QUILTORA_SCALAR=1 forces the plain one-thread path everywhere (tests compare it with
//    the fast one byte for byte).
//  - QUILTORA_THREADS=N (1 to 256) caps the worker threads; unset, every hardware thread.
#pragma once

#include <cstddef>
#include <functional>

// True when QUILTORA_SCALAR is "1".
bool scalarPathForced();

// Threads the engine may run at once: 1 under the scalar switch, else QUILTORA_THREADS when
// it holds a whole number from 1 to 256, else the hardware threads (at least 1).
int availableThreads();

// Calls work(band, first, last) for count items cut into bands contiguous ranges of nearly
// equal size, in order, each band on its own thread (the calling thread takes band 0), and
// returns when all are done. Bands must not share anything they write. A thread that
// cannot be started leaves its band to the calling thread, so the work always completes.
void runInBands(std::size_t count, int bands,
                const std::function<void(int band, std::size_t first, std::size_t last)>& work);
