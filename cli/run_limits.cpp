// A compose run's figures and limits.
#include "cli/run_limits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/checked_size.h"
#include "common/worker_pool.h"
#include "imagefile/codecs.h"
#include "imagefile/tiff_writer.h"

namespace {

constexpr std::uint64_t kBmpMostBytes = 0xFFFFFFFFull;  // the file size field has 32 bits
constexpr std::int64_t kJpegMostSide = 65500;
constexpr std::uint64_t kClassicTiffMostBytes = 0xFFFFFFFFull;

// The result file's bytes, exact for BMP; for the compressed types the most they take:
// the rows uncompressed and the compressor's worst growth (about 0.1 %), with room for
// the headers, the chunks or strips and their tables.
std::uint64_t fileBytes(ResultType type, std::uint64_t width, std::uint64_t height) {
  const std::uint64_t raw = width * height * 3;
  switch (type) {
    case ResultType::Bmp:
      return 54 + height * (3 * width + width % 4);
    case ResultType::Png:
      return raw + height + (raw + height) / 1000 + 65536;
    case ResultType::Tiff:
      return raw + raw / 1024 + (height + 15) / 16 * 64 + 65536;
    default:
      return raw + 65536;
  }
}

// What the result's writer holds while it writes rows given bandRows at a time: a row or a
// strip of rows, the compressor's state (the TIFF writer's on each of the pool's threads).
std::uint64_t writerBytes(ResultType type, std::uint64_t width, std::uint64_t threads, std::uint64_t bandRows) {
  constexpr std::uint64_t kDeflateState = 400 << 10;
  switch (type) {
    case ResultType::Bmp:
      return 3 * width;
    case ResultType::Png:
      return 3 * (3 * width + 1) + kDeflateState;
    case ResultType::Tiff:
      return tiffWriterBytes(width, threads, bandRows);
    case ResultType::Jpeg:
      return 16 * 3 * width * 2 + 3 * width + (1 << 20);
    default:
      return 0;
  }
}

}  // namespace

ResultType resultTypeOf(const char* resultName) {
  const CodecRow* row = findCodec(resultName);
  if (row == nullptr || row->encoder == nullptr) return ResultType::Other;
  if (row->encoder == newBmpEncoder) return ResultType::Bmp;
  if (row->encoder == newPngEncoder) return ResultType::Png;
  if (row->encoder == newJpegEncoder) return ResultType::Jpeg;
  if (row->encoder == static_cast<EncoderFactory>(newTiffEncoder)) return ResultType::Tiff;
  return ResultType::Other;
}

const char* resultTypeName(ResultType type) {
  switch (type) {
    case ResultType::Bmp:
      return "BMP";
    case ResultType::Png:
      return "PNG";
    case ResultType::Jpeg:
      return "JPEG";
    case ResultType::Tiff:
      return "TIFF";
    default:
      return "unknown";
  }
}

RunFigures runFigures(std::int32_t targetWidth, std::int32_t targetHeight, const CompositionSettings& settings,
                      const char* resultName, const RunRoom& room, const WorkerPool* pool) {
  RunFigures f;
  f.grid = runGrid(targetWidth, targetHeight, settings);
  f.type = resultTypeOf(resultName);
  if (!f.grid.fits || f.grid.empty()) return f;
  const auto width = static_cast<std::uint64_t>(f.grid.width()), height = static_cast<std::uint64_t>(f.grid.height());
  f.pixels = width * height;
  f.fileBytes = fileBytes(f.type, width, height);
  f.bigTiff = f.type == ResultType::Tiff && f.fileBytes > kClassicTiffMostBytes;
  std::size_t mosaicBytes;
  f.mosaicUnderCap = pictureBytes(f.grid.width(), f.grid.height(), &mosaicBytes);
  const RunMemory memory = runMemory(f.grid, targetWidth, targetHeight, pool);
  const std::uint64_t target = static_cast<std::uint64_t>(targetWidth) * static_cast<std::uint64_t>(targetHeight) * 4;
  const std::uint64_t around = room.baseline + target;
  // In memory the result is written whole at the end; streamed, a pass's rows at a time.
  const std::uint64_t threads = pool != nullptr ? static_cast<std::uint64_t>(pool->threads()) : 1;
  const auto passRows = static_cast<std::uint64_t>(std::min(f.grid.rowsPerPass, f.grid.cellsDown)) *
                        static_cast<std::uint64_t>(f.grid.tileHeight);
  f.inMemoryPeak = around + writerBytes(f.type, width, threads, height) + memory.inMemory;
  f.streamedPeak = around + writerBytes(f.type, width, threads, passRows) + memory.streamed;
  return f;
}

bool fitsInMemory(const RunFigures& figures, const RunRoom& room) {
  return figures.mosaicUnderCap && figures.inMemoryPeak <= room.memory;
}

RunLimit firstLimit(const RunFigures& f, const RunRoom& room) {
  if (!f.grid.fits) return RunLimit::Side;
  if (f.grid.empty()) return RunLimit::None;  // the run itself says "Too Small!"
  if (f.type == ResultType::Bmp && f.fileBytes > kBmpMostBytes) return RunLimit::BmpSize;
  if (f.type == ResultType::Jpeg && (f.grid.width() > kJpegMostSide || f.grid.height() > kJpegMostSide))
    return RunLimit::JpegSide;
  if (!fitsInMemory(f, room) && f.streamedPeak > room.memory) return RunLimit::Memory;
  if (f.fileBytes > room.disk) return RunLimit::Disk;
  return RunLimit::None;
}

float largestFittingScale(std::int32_t targetWidth, std::int32_t targetHeight, const CompositionSettings& settings,
                          const char* resultName, const RunRoom& room, const WorkerPool* pool) {
  // The figures only grow with the scale, so the hundredths are searched by halving.
  auto fits = [&](std::int64_t hundredths) {
    CompositionSettings s = settings;
    s.pictureScale = static_cast<float>(static_cast<double>(hundredths) / 100.0);
    const RunFigures f = runFigures(targetWidth, targetHeight, s, resultName, room, pool);
    return !f.grid.empty() && firstLimit(f, room) == RunLimit::None;
  };
  // From the least scale that gives the grid a cell, at least 0.1.
  const RunGrid grid = runGrid(targetWidth, targetHeight, settings);
  if (targetWidth <= 0 || targetHeight <= 0) return 0;
  const double least =
      std::max(static_cast<double>(grid.tileWidth) / targetWidth, static_cast<double>(grid.tileHeight) / targetHeight);
  std::int64_t low = std::max<std::int64_t>(10, static_cast<std::int64_t>(std::ceil(least * 100.0)));
  std::int64_t high = static_cast<std::int64_t>(std::floor(static_cast<double>(settings.pictureScale) * 100.0));
  // Float rounding may leave the least scale a hair short of a cell.
  for (int i = 0; i < 2 && low <= high && !fits(low); ++i) ++low;
  if (high < low || !fits(low)) return 0;
  while (low < high) {
    const std::int64_t middle = low + (high - low + 1) / 2;
    if (fits(middle)) low = middle;
    else high = middle - 1;
  }
  return static_cast<float>(static_cast<double>(low) / 100.0);
}
