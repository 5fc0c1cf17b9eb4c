// Writing a picture file band by band, so that a picture need never be held whole.
//
// An encoder is made for an open file (seekable: BMP places each band where it belongs),
// told the size once, then given the rows from the top down in bands of any height, then
// finished. Every call reports whether it went well; after a failure only destruction is
// left, and the file holds nothing usable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

constexpr int kDefaultJpegQuality = 92;

class WorkerPool;

struct SaveOptions {
  int quality = kDefaultJpegQuality;  // JPEG quality, 1 to 100; the other types ignore it
  // When given, BMP packs and writes a large band's rows on a few of its threads (the page
  // cache takes a file's pages faster from several) and TIFF deflates its strips on them;
  // the bytes are the same.
  WorkerPool* pool = nullptr;
};

class PictureEncoder {
 public:
  virtual ~PictureEncoder() = default;
  // Writes whatever comes before the rows. False when the type cannot hold a picture of
  // this size, or a write fails.
  virtual bool begin(std::int32_t width, std::int32_t height) = 0;
  // rowCount rows in the PixelImage layout (width x 4 bytes each, no padding), the ones
  // that follow the rows written so far.
  virtual bool writeRows(const std::uint8_t* rows, std::int32_t rowCount) = 0;
  // Completes the file. False when not every row was written, or a write fails.
  virtual bool finish() = 0;
};

using EncoderFactory = std::unique_ptr<PictureEncoder> (*)(std::FILE* file, const SaveOptions& options);

// One row of width PixelImage pixels (blue, green, red, unused) as red, green, blue samples
// into rgb (width x 3 bytes): what the PNG, JPEG and TIFF writers store.
inline void pixelsToRgb(const std::uint8_t* pixels, std::size_t width, std::uint8_t* rgb) {
  for (std::size_t x = 0; x < width; ++x, pixels += 4, rgb += 3) {
    rgb[0] = pixels[2];
    rgb[1] = pixels[1];
    rgb[2] = pixels[0];
  }
}
