// A set of worker threads kept for the whole program, so that work cut into bands many
// times a second (one composition step per MiniPic) does not start threads each time.
#pragma once

#include <cstddef>
#include <functional>

// Calls work(band, first, last) for count items cut into bands contiguous ranges of nearly
// equal size (the same cut as runInBands), band 0 on the calling thread and every other band
// on a thread of the pool, and returns when all are done. Bands must not share anything they
// write. The pool grows to bands - 1 threads on first need and keeps them; a thread that
// cannot be started leaves its band to the calling thread, so the work always completes.
// Calls from several threads at once take turns.
void runOnWorkerPool(std::size_t count, int bands,
                     const std::function<void(int band, std::size_t first, std::size_t last)>& work);
