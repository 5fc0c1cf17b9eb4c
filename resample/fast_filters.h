// The fast forms of filters 1 and 2: the same bytes as boxAverage and areaBilinear, with
// what depends on one column or one row worked out once, and the rows of a large output
// shared among threads. Each returns false, leaving out untouched, when its scratch memory
// cannot be had (or, for filter 2, would be unreasonably large); the caller then runs the
// plain filter.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <new>

#include "resample/resample_window.h"

class WorkerPool;

// out holds the output rows from firstRow on, as for the plain filters.
bool boxAverageFast(const PixelImage& source, const ResampleWindow& window, std::int32_t firstRow, PixelImage& out,
                    WorkerPool* pool);
bool areaBilinearFast(const PixelImage& source, const ResampleWindow& window, std::int32_t firstRow, PixelImage& out,
                      WorkerPool* pool);
// The scratch each takes for rowCount rows of width from a sourceWidth x sourceHeight source.
std::size_t boxAverageFastScratch(std::int32_t sourceWidth, std::int32_t width, std::int32_t rowCount,
                                  const WorkerPool* pool);
std::size_t areaBilinearFastScratch(std::int32_t sourceWidth, std::int32_t sourceHeight, const ResampleWindow& window,
                                    std::int32_t firstRow, std::int32_t width, std::int32_t rowCount,
                                    const WorkerPool* pool);

// Scratch for one call, or nullptr when memory runs out (sizes here are bounded by the
// picture caps, so never large enough to overflow).
template <class T>
std::unique_ptr<T[]> scratchArray(std::size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// The count + 1 boundaries of an axis from start, each the one before plus the step, into
// edges: exactly the positions the plain filters reach by walking.
inline void walkBoundaries(float start, float step, std::int32_t count, float* edges) {
  edges[0] = start;
  for (std::int32_t i = 0; i < count; ++i) edges[i + 1] = addStep(edges[i], step);
}

// How many of the pool's threads share the rows of a width x height output: one for small
// pictures, where waking threads costs more than it saves (a MiniPic's levels never use
// more), and one without a pool.
int resampleBands(std::int32_t width, std::int32_t height, const WorkerPool* pool);

// Runs work over the rows [0, height) in bands contiguous ranges: on the pool's threads, or
// as one range on the calling thread when there is one band.
void runRowBands(WorkerPool* pool, std::int32_t height, int bands,
                 const std::function<void(int band, std::size_t first, std::size_t last)>& work);
