// Making a picture of an exact size from another.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagefile/pixel_image.h"

class WorkerPool;

enum class ResampleFilter { NearestSample = 0, BoxAverage = 1, AreaBilinear = 2 };
// How the source is laid over the output; any other value stretches too.
enum class ResampleAspect { Fit = 1, Fill = 2, Stretch = 3 };

// A new width x height picture made from source (which is only read), or nullptr when memory
// runs out, the size is refused (pictureBytes), the filter is none of the three, or source is
// not a valid picture. A source of zero width or height gives a black picture. Filters 1 and
// 2 leave byte 3 zero. The caller releases the result with freePicture. With a pool, the rows
// of a large output are shared among its threads (the same bytes).
PixelImage* resamplePicture(const PixelImage* source, std::int32_t width, std::int32_t height, ResampleFilter filter,
                            ResampleAspect aspect, WorkerPool* pool = nullptr);

// Rows firstRow to firstRow + rowCount - 1 of the picture resamplePicture would make at
// width x height, as a width x rowCount picture: the same bytes, row for row, so that a
// picture too large to hold can be made band by band. nullptr as resamplePicture, and when
// the rows do not lie within [0, height).
PixelImage* resampleRows(const PixelImage* source, std::int32_t width, std::int32_t height, std::int32_t firstRow,
                         std::int32_t rowCount, ResampleFilter filter, ResampleAspect aspect,
                         WorkerPool* pool = nullptr);

// The scratch memory resampleRows fills at its peak, beside the picture it makes, for a
// source of sourceWidth x sourceHeight and these arguments (its fast forms' tables of
// spans, pieces and lines; the plain filters hold none), so a caller can tell beforehand
// what a large picture will take of the machine's memory.
std::size_t resampleScratchBytes(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t width,
                                 std::int32_t height, std::int32_t firstRow, std::int32_t rowCount,
                                 ResampleFilter filter, ResampleAspect aspect, const WorkerPool* pool = nullptr);
