// The PNG writer, through libspng: 8-bit RGB, rows encoded as they come.
#include <spng.h>

#include <vector>

#include "imagefile/codecs.h"

namespace {

// Encodes a picture as PNG while holding just one converted row. begin describes the image and
// starts a progressive encode, writeRows converts and encodes each row, and libspng passes its
// output to this callback, where a short write becomes an error. The stream is borrowed: nothing
// here flushes or closes it.
int writeToFile(spng_ctx*, void* user, void* bytes, std::size_t length) {
  return std::fwrite(bytes, 1, length, static_cast<std::FILE*>(user)) == length ? 0 : SPNG_IO_ERROR;
}

class PngEncoder : public PictureEncoder {
 public:
  explicit PngEncoder(std::FILE* file) : file_(file), ctx_(spng_ctx_new(SPNG_CTX_ENCODER)) {}
  ~PngEncoder() override { spng_ctx_free(ctx_); }

  bool begin(std::int32_t width, std::int32_t height) override {
    // PNG holds no empty picture.
    if (ctx_ == nullptr || width <= 0 || height <= 0) return false;
    width_ = static_cast<std::size_t>(width);
    height_ = static_cast<std::uint32_t>(height);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    row_.resize(width_ * 3);
    // The stream and header must be set before encoding starts; the chain stops at the first
    // failure.
    return spng_set_png_stream(ctx_, writeToFile, file_) == 0 && spng_set_ihdr(ctx_, &ihdr) == 0 &&
           spng_encode_image(ctx_, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) == 0;
  }

  bool writeRows(const std::uint8_t* rows, std::int32_t rowCount) override {
    // A band that would overrun is refused before any row is encoded: with 90 of 100 rows written,
    // 20 more fail. Both terms stay below 2^31, so the unsigned sum cannot wrap.
    if (rowCount < 0 || written_ + static_cast<std::uint32_t>(rowCount) > height_) return false;
    for (std::int32_t r = 0; r < rowCount; ++r) {
      pixelsToRgb(rows + static_cast<std::size_t>(r) * width_ * 4, width_, row_.data());
      const int status = spng_encode_row(ctx_, row_.data(), row_.size());
      // Counted before the status test, so that SPNG_EOI on the last row finds written_ equal to
      // height_.
      ++written_;
      // The last row ends the image (and, with the finalize flag, the file).
      if (status != 0 && !(status == SPNG_EOI && written_ == height_)) return false;
    }
    return true;
  }

  bool finish() override { return written_ == height_; }

 private:
  std::FILE* file_;
  spng_ctx* ctx_;
  std::size_t width_ = 0;
  std::uint32_t height_ = 0, written_ = 0;
  std::vector<std::uint8_t> row_;
};

}  // namespace

std::unique_ptr<PictureEncoder> newPngEncoder(std::FILE* file, const SaveOptions&) {
  return std::make_unique<PngEncoder>(file);
}
