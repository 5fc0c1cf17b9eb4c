// The TIFF writer, through libtiff: 8-bit RGB, deflate with horizontal differencing, in
// strips written as the rows come. A picture whose file could pass 4 GB is written as
// BigTIFF (64-bit offsets), which classic TIFF's 32-bit offsets cannot address.
#include <vector>

#include "imagefile/codecs.h"
#include "imagefile/tiff_io.h"
#include "imagefile/tiff_writer.h"

namespace {

constexpr std::uint32_t kRowsPerStrip = 16;

class TiffEncoder : public PictureEncoder {
 public:
  TiffEncoder(std::FILE* file, BigTiff bigTiff) : file_(file), bigTiff_(bigTiff) {}
  ~TiffEncoder() override {
    if (tiff_ != nullptr) TIFFCleanup(tiff_);
  }

  bool begin(std::int32_t width, std::int32_t height) override {
    if (width <= 0 || height <= 0) return false;
    const bool big =
        bigTiff_ == BigTiff::Always || (bigTiff_ == BigTiff::WhenNeeded && tiffNeedsBigTiff(width, height));
    tiff_ = openTiffForWriting(file_, big ? "w8" : "w");
    if (tiff_ == nullptr) return false;
    width_ = static_cast<std::size_t>(width);
    height_ = static_cast<std::uint32_t>(height);
    row_.resize(width_ * 3);
    return TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
           TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, height_) && TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, 8) &&
           TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, 3) &&
           TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
           TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
           TIFFSetField(tiff_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
           TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
           TIFFSetField(tiff_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
           TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
  }

  bool writeRows(const std::uint8_t* rows, std::int32_t rowCount) override {
    if (tiff_ == nullptr || rowCount < 0 || written_ + static_cast<std::uint32_t>(rowCount) > height_) return false;
    for (std::int32_t r = 0; r < rowCount; ++r) {
      pixelsToRgb(rows + static_cast<std::size_t>(r) * width_ * 4, width_, row_.data());
      if (TIFFWriteScanline(tiff_, row_.data(), written_, 0) != 1) return false;
      ++written_;
    }
    return true;
  }

  bool finish() override {
    if (tiff_ == nullptr || written_ != height_) return false;
    const bool ok = TIFFWriteDirectory(tiff_) != 0 && TIFFFlush(tiff_) != 0;
    TIFFCleanup(tiff_);
    tiff_ = nullptr;
    return ok;
  }

 private:
  std::FILE* file_;
  BigTiff bigTiff_;
  TIFF* tiff_ = nullptr;
  std::size_t width_ = 0;
  std::uint32_t height_ = 0, written_ = 0;
  std::vector<std::uint8_t> row_;
};

}  // namespace

bool tiffNeedsBigTiff(std::int64_t width, std::int64_t height) {
  // Deflate can grow incompressible data a little (zlib's bound: about 0.03% and a few bytes
  // a strip); the directory and strip tables add a few bytes a strip more.
  const std::uint64_t raw = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3;
  const std::uint64_t strips = (static_cast<std::uint64_t>(height) + kRowsPerStrip - 1) / kRowsPerStrip;
  const std::uint64_t bound = raw + raw / 1024 + strips * 64 + 65536;
  return bound > 0xFFFFFFFFull;
}

std::unique_ptr<PictureEncoder> newTiffEncoder(std::FILE* file, const SaveOptions&) {
  return std::make_unique<TiffEncoder>(file, BigTiff::WhenNeeded);
}

std::unique_ptr<PictureEncoder> newTiffEncoder(std::FILE* file, BigTiff bigTiff) {
  return std::make_unique<TiffEncoder>(file, bigTiff);
}
