// The JPEG writer, through libjpeg: baseline colour JPEG, 4:2:0, written a scanline at a
// time as the rows come (no option here may make libjpeg hold the whole picture: optimised
// Huffman tables and progressive scans both would).
//
// libjpeg reports a fatal error (a write that fails) through error_exit, which must not
// return: ours longjmps back to the setjmp of the one guarded function that is running.
// Each guarded function calls setjmp itself and holds only plain C records, so the jump
// never crosses a destructor or a C++ frame.
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "imagefile/codecs.h"

namespace {

struct CompressContext {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  std::jmp_buf jump;
  bool created;
};

[[noreturn]] void errorExit(j_common_ptr cinfo) {
  std::longjmp(static_cast<CompressContext*>(cinfo->client_data)->jump, 1);
}

void silent(j_common_ptr) {}

bool startCompress(CompressContext* c, std::FILE* file, std::int32_t width, std::int32_t height, int quality) {
  if (setjmp(c->jump) != 0) return false;
  c->cinfo.err = jpeg_std_error(&c->errors);
  c->errors.error_exit = errorExit;
  c->errors.output_message = silent;
  c->cinfo.client_data = c;
  jpeg_create_compress(&c->cinfo);
  c->created = true;
  jpeg_stdio_dest(&c->cinfo, file);
  c->cinfo.image_width = static_cast<JDIMENSION>(width);
  c->cinfo.image_height = static_cast<JDIMENSION>(height);
  c->cinfo.input_components = 3;
  c->cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c->cinfo);
  jpeg_set_quality(&c->cinfo, quality, TRUE);
  c->cinfo.optimize_coding = FALSE;
  jpeg_start_compress(&c->cinfo, TRUE);
  return true;
}

bool writeScanline(CompressContext* c, JSAMPROW row) {
  if (setjmp(c->jump) != 0) return false;
  return jpeg_write_scanlines(&c->cinfo, &row, 1) == 1;
}

bool finishCompress(CompressContext* c) {
  if (setjmp(c->jump) != 0) return false;
  jpeg_finish_compress(&c->cinfo);
  return true;
}

class JpegEncoder : public PictureEncoder {
 public:
  JpegEncoder(std::FILE* file, int quality) : file_(file), quality_(quality) { context_ = new CompressContext{}; }
  ~JpegEncoder() override {
    if (context_->created) jpeg_destroy_compress(&context_->cinfo);
    delete context_;
  }

  bool begin(std::int32_t width, std::int32_t height) override {
    if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) return false;
    width_ = static_cast<std::size_t>(width);
    height_ = static_cast<std::uint32_t>(height);
    row_.resize(width_ * 3);
    return startCompress(context_, file_, width, height, quality_);
  }

  bool writeRows(const std::uint8_t* rows, std::int32_t rowCount) override {
    if (rowCount < 0 || written_ + static_cast<std::uint32_t>(rowCount) > height_) return false;
    for (std::int32_t r = 0; r < rowCount; ++r) {
      pixelsToRgb(rows + static_cast<std::size_t>(r) * width_ * 4, width_, row_.data());
      if (!writeScanline(context_, row_.data())) return false;
      ++written_;
    }
    return true;
  }

  bool finish() override { return written_ == height_ && finishCompress(context_); }

 private:
  std::FILE* file_;
  int quality_;
  CompressContext* context_;
  std::size_t width_ = 0;
  std::uint32_t height_ = 0, written_ = 0;
  std::vector<JSAMPLE> row_;
};

}  // namespace

std::unique_ptr<PictureEncoder> newJpegEncoder(std::FILE* file, const SaveOptions& options) {
  const int quality = options.quality < 1 ? 1 : options.quality > 100 ? 100 : options.quality;
  return std::make_unique<JpegEncoder>(file, quality);
}
