// The BMP writer: always uncompressed 24-bit, bottom row first.
//
// The file, little-endian:
//   offset  0  "BM"
//           2  file size u32: 54 + height x row length, row length = 3 x width + (width mod 4)
//           6  two reserved u16, 0
//          10  pixel data offset u32: 54
//          14  info header size u32: 40
//          18  width i32, height i32 (positive: rows run bottom-up)
//          26  planes u16: 1, bit count u16: 24
//          30  compression, image size, horizontal and vertical resolution, colours used,
//              important colours: six u32, all 0
//          54  rows from the picture's bottom row to its top; each pixel blue, green, red;
//              each row followed by (width mod 4) zero bytes
//
// The rows come top down, so each band is written at its own place in a file whose size is
// known from the start: the band's rows fill one stretch of the file, bottom row first.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "common/file_replacement.h"
#include "common/worker_pool.h"
#include "imagefile/codecs.h"
#include "imagefile/pixel_image.h"

namespace {

constexpr std::uint32_t kHeaderBytes = 54;
constexpr std::uint64_t kRunBytes = std::uint64_t{1} << 20;

void putU16(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

void putU32(std::uint8_t* out, std::uint32_t value) {
  putU16(out, value & 0xFFFF);
  putU16(out + 2, value >> 16);
}

// A band's rows go on a pool's threads from this many runs, on at most this many threads
// (the page cache takes a large file's pages three to four times as fast from four to
// eight writers as from one; more gain nothing).
constexpr std::uint64_t kLeastPooledRuns = 4;
constexpr int kMostWriters = 8;

class BmpEncoder : public PictureEncoder {
 public:
  BmpEncoder(std::FILE* file, WorkerPool* pool) : file_(file), pool_(pool) {}

  bool begin(std::int32_t width, std::int32_t height) override {
    if (width < 0 || height < 0) return false;
    width_ = static_cast<std::uint64_t>(width);
    height_ = static_cast<std::uint64_t>(height);
    rowBytes_ = 3 * width_ + width_ % 4;
    // The size field has 32 bits: a picture whose file would not fit is refused, not wrapped.
    const std::uint64_t fileSize = kHeaderBytes + height_ * rowBytes_;
    if (fileSize > UINT32_MAX) return false;
    std::uint8_t header[kHeaderBytes] = {};
    header[0] = 'B';
    header[1] = 'M';
    putU32(header + 2, static_cast<std::uint32_t>(fileSize));
    putU32(header + 10, kHeaderBytes);
    putU32(header + 14, 40);
    putU32(header + 18, static_cast<std::uint32_t>(width));
    putU32(header + 22, static_cast<std::uint32_t>(height));
    putU16(header + 26, 1);
    putU16(header + 28, 24);
    // Padding stays 0. A run of rows is about a megabyte, and at least one row.
    const std::uint64_t runRows = rowBytes_ == 0 ? 1 : std::max<std::uint64_t>(1, kRunBytes / rowBytes_);
    rows_.assign(static_cast<std::size_t>(std::min(runRows, std::max<std::uint64_t>(height_, 1)) * rowBytes_), 0);
    return std::fwrite(header, 1, kHeaderBytes, file_) == kHeaderBytes;
  }

  bool writeRows(const std::uint8_t* rows, std::int32_t rowCount) override {
    if (rowCount < 0 || (rows == nullptr && width_ > 0) || written_ + static_cast<std::uint64_t>(rowCount) > height_)
      return false;
    const auto count = static_cast<std::uint64_t>(rowCount);
    // The band's bottom row is the first of its stretch of the file.
    const std::uint64_t firstFileRow = height_ - written_ - count;
    if (fseeko(file_, static_cast<off_t>(kHeaderBytes + firstFileRow * rowBytes_), SEEK_SET) != 0) return false;
    // Rows go out in runs of about a megabyte, each in one write, not a write a row, and
    // each on its way to the disk while the next is packed.
    const std::uint64_t runRows = rowBytes_ == 0 ? count : rows_.size() / rowBytes_;
    if (pool_ != nullptr && pool_->threads() > 1 && rowBytes_ > 0 && count >= kLeastPooledRuns * runRows)
      return writeRunsOnPool(rows, count, firstFileRow, runRows);
    for (std::uint64_t y = count; y > 0;) {
      const std::uint64_t run = y < runRows ? y : runRows;
      for (std::uint64_t r = 0; r < run; ++r) packRow(rows + (y - 1 - r) * width_ * 4, rows_.data() + r * rowBytes_);
      const auto bytes = static_cast<std::size_t>(run * rowBytes_);
      if (std::fwrite(rows_.data(), 1, bytes, file_) != bytes || !startWriteback(file_)) return false;
      y -= run;
    }
    written_ += count;
    return true;
  }

  bool finish() override { return written_ == height_; }

 private:
  // The band's runs packed and written at their places in the file on a few of the pool's
  // threads, each with a run's buffer of its own; the stream is then set past the band.
  bool writeRunsOnPool(const std::uint8_t* rows, std::uint64_t count, std::uint64_t firstFileRow,
                       std::uint64_t runRows) {
    if (std::fflush(file_) != 0) return false;  // the header goes first, through the stream
    const int fd = fileno(file_);
    const std::uint64_t runs = (count + runRows - 1) / runRows;
    const std::uint64_t bandStart = kHeaderBytes + firstFileRow * rowBytes_;
    std::atomic<int> failure{0};
    const int writers = static_cast<int>(std::min<std::uint64_t>(runs, kMostWriters));
    pool_->runRanges(runs, writers, [&](int, std::size_t first, std::size_t last) {
      // Zeroed: the padding after each row stays 0.
      std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[runRows * rowBytes_]());
      if (buffer == nullptr) {
        failure.store(ENOMEM);
        return;
      }
      for (std::size_t run = first; run < last && failure.load() == 0; ++run) {
        // File row k of the band is its picture row count - 1 - k.
        const std::uint64_t k0 = run * runRows, k1 = std::min(count, k0 + runRows);
        for (std::uint64_t k = k0; k < k1; ++k)
          packRow(rows + (count - 1 - k) * width_ * 4, buffer.get() + (k - k0) * rowBytes_);
        const std::uint64_t bytes = (k1 - k0) * rowBytes_, offset = bandStart + k0 * rowBytes_;
        for (std::uint64_t done = 0; done < bytes;) {
          const ssize_t wrote = pwrite(fd, buffer.get() + done, static_cast<std::size_t>(bytes - done),
                                       static_cast<off_t>(offset + done));
          if (wrote < 0 && errno == EINTR) continue;
          if (wrote <= 0) {
            failure.store(wrote < 0 ? errno : EIO);
            return;
          }
          done += static_cast<std::uint64_t>(wrote);
        }
        startWriteback(fd, offset, bytes);
      }
    });
    if (failure.load() != 0) {
      errno = failure.load();
      return false;
    }
    if (fseeko(file_, static_cast<off_t>(bandStart + count * rowBytes_), SEEK_SET) != 0) return false;
    written_ += count;
    return true;
  }

  std::FILE* file_;
  WorkerPool* pool_;
  std::uint64_t width_ = 0, height_ = 0, rowBytes_ = 0;
  std::uint64_t written_ = 0;       // rows received so far, from the top
  std::vector<std::uint8_t> rows_;  // a run of file rows

  // One picture row as a file row: blue, green, red per pixel.
  void packRow(const std::uint8_t* in, std::uint8_t* out) const {
    for (std::uint64_t x = 0; x < width_; ++x, in += 4, out += 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
  }
};

}  // namespace

std::unique_ptr<PictureEncoder> newBmpEncoder(std::FILE* file, const SaveOptions& options) {
  return std::make_unique<BmpEncoder>(file, options.pool);
}

bool writeBmp(std::FILE* file, const PixelImage* picture) {
  if (picture == nullptr) return false;
  if (picture->width > 0 && picture->height > 0 && picture->pixels == nullptr) return false;
  BmpEncoder encoder(file, nullptr);
  if (!encoder.begin(picture->width, picture->height)) return false;
  if (picture->height > 0 && !encoder.writeRows(picture->pixels, picture->height)) return false;
  return encoder.finish();
}
