// Making a picture of an exact size from another, or a band of its rows: checks, allocation
// and the filter choice.
#include "resample/resample.h"

#include <cstddef>
#include <cstring>

#include "common/checked_size.h"
#include "common/thread_settings.h"
#include "resample/fast_filters.h"
#include "resample/resample_window.h"

PixelImage* resamplePicture(const PixelImage* source, std::int32_t width, std::int32_t height, ResampleFilter filter,
                            ResampleAspect aspect, WorkerPool* pool) {
  return resampleRows(source, width, height, 0, height, filter, aspect, pool);
}

std::size_t resampleScratchBytes(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t width,
                                 std::int32_t height, std::int32_t firstRow, std::int32_t rowCount,
                                 ResampleFilter filter, ResampleAspect aspect, const WorkerPool* pool) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || rowCount <= 0 || height <= 0 || firstRow < 0 ||
      rowCount > height - firstRow || filter == ResampleFilter::NearestSample || scalarPathForced())
    return 0;
  if (filter == ResampleFilter::BoxAverage) return boxAverageFastScratch(sourceWidth, width, rowCount, pool);
  const ResampleWindow window = placeWindow(sourceWidth, sourceHeight, width, height, aspect);
  return areaBilinearFastScratch(sourceWidth, sourceHeight, window, firstRow, width, rowCount, pool);
}

PixelImage* resampleRows(const PixelImage* source, std::int32_t width, std::int32_t height, std::int32_t firstRow,
                         std::int32_t rowCount, ResampleFilter filter, ResampleAspect aspect, WorkerPool* pool) {
  if (source == nullptr) return nullptr;
  if (firstRow < 0 || rowCount < 0 || height < 0 || firstRow > height || rowCount > height - firstRow) return nullptr;
  if (filter != ResampleFilter::NearestSample && filter != ResampleFilter::BoxAverage &&
      filter != ResampleFilter::AreaBilinear)
    return nullptr;
  std::size_t sourceBytes;
  if (!pictureBytes(source->width, source->height, &sourceBytes)) return nullptr;
  if (sourceBytes > 0 && source->pixels == nullptr) return nullptr;

  // A large picture's rows are cleared on the pool's threads, as they are filled: zeroing
  // it, and the first touch of its pages, on one thread took as long as the filter on all.
  const int bands = resampleBands(width, rowCount, pool);
  PixelImage* out = bands > 1 ? newUnclearedPicture(width, rowCount) : newPicture(width, rowCount);
  if (out == nullptr) return nullptr;
  if (bands > 1 && out->pixels != nullptr) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    runRowBands(pool, rowCount, bands, [&](int, std::size_t first, std::size_t last) {
      std::memset(out->pixels + first * rowBytes, 0, (last - first) * rowBytes);
    });
  }
  // Nothing to fill, or nothing to take from: every position lies outside an empty source,
  // so the picture stays black.
  if (out->pixels == nullptr || sourceBytes == 0) return out;

  const ResampleWindow window = placeWindow(source->width, source->height, width, height, aspect);
  switch (filter) {
    case ResampleFilter::NearestSample:
      nearestSample(*source, window, firstRow, *out);
      break;
    case ResampleFilter::BoxAverage:
      // The plain filters are the definition: forced by the scalar switch, and the fallback
      // when the fast forms cannot get their scratch memory.
      if (scalarPathForced() || !boxAverageFast(*source, window, firstRow, *out, pool))
        boxAverage(*source, window, firstRow, *out);
      break;
    default:
      if (scalarPathForced() || !areaBilinearFast(*source, window, firstRow, *out, pool))
        areaBilinear(*source, window, firstRow, *out);
      break;
  }
  return out;
}
