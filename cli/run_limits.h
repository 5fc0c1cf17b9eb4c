// The figures of a compose run before it starts, and the limits it must keep: the sides of
// a picture, the result's type (BMP's 4 GB, JPEG's 65500 pixels a side), the memory and the
// disk. A run in memory that would not fit is streamed; a run that cannot fit at all is
// refused, and the largest scale that would fit is found by the same figures.
#pragma once

#include <cstdint>

#include "composer/composition_settings.h"
#include "composer/run_plan.h"

class WorkerPool;

enum class ResultType { Bmp, Png, Jpeg, Tiff, Other };

// The type a result name chooses (the codec table's choice, by the same rules).
ResultType resultTypeOf(const char* resultName);
const char* resultTypeName(ResultType type);

// What the machine has for the run.
struct RunRoom {
  std::uint64_t memory = 0;    // bytes the run may take in all
  std::uint64_t disk = 0;      // bytes free where the result goes
  std::uint64_t baseline = 0;  // bytes the program holds already (its code, the database)
};

struct RunFigures {
  RunGrid grid;
  ResultType type = ResultType::Other;
  std::uint64_t pixels = 0;
  // The result file's bytes: exact for BMP, the most the compressed types can take.
  std::uint64_t fileBytes = 0;
  bool bigTiff = false;            // a TIFF result past classic TIFF's 4 GB
  bool mosaicUnderCap = false;     // the mosaic fits the 4 GiB cap of a mosaic in memory
  std::uint64_t inMemoryPeak = 0;  // the process's peak, run in memory
  std::uint64_t streamedPeak = 0;  // and streamed
};

RunFigures runFigures(std::int32_t targetWidth, std::int32_t targetHeight, const CompositionSettings& settings,
                      const char* resultName, const RunRoom& room, const WorkerPool* pool);

// What stops a run, the first that applies.
enum class RunLimit {
  None,
  Side,      // a side of the mosaic would pass 262144 pixels
  BmpSize,   // a BMP file holds at most 4 GB
  JpegSide,  // a JPEG picture has at most 65500 pixels a side
  Memory,    // even streamed, the run needs more memory than there is
  Disk,      // the result may need more room than the disk has free
};
RunLimit firstLimit(const RunFigures& figures, const RunRoom& room);

// A run in memory fits: its mosaic under the cap and its peak within the memory.
bool fitsInMemory(const RunFigures& figures, const RunRoom& room);

// The largest scale, in steps of 0.01 from 0.1 up to settings.pictureScale, at which no
// limit applies; 0 when none fits.
float largestFittingScale(std::int32_t targetWidth, std::int32_t targetHeight, const CompositionSettings& settings,
                          const char* resultName, const RunRoom& room, const WorkerPool* pool);
