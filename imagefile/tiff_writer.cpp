// The TIFF writer, through libtiff: 8-bit RGB, deflate with horizontal differencing, in
// strips of 16 rows written as the rows come. A picture whose file could pass 4 GB is
// written as BigTIFF (64-bit offsets), which classic TIFF's 32-bit offsets cannot address.
//
// Deflating is most of a large picture's writing, and each strip is deflated on its own, so
// the strips a band completes are deflated here, on the pool's threads when there is one,
// exactly as libtiff would deflate them (the differencing, then zlib at its default level,
// fed a row at a time), and handed to libtiff whole, in order. The file is byte for byte the
// one libtiff writes from the rows alone.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "common/worker_pool.h"
#include "imagefile/codecs.h"
#include "imagefile/tiff_io.h"
#include "imagefile/tiff_writer.h"

namespace {

constexpr std::uint32_t kRowsPerStrip = 16;
// The most strips deflated before they are written: a few for each thread, so that a band
// of the whole picture is not held deflated at once.
constexpr std::size_t kStripsPerThread = 4;

// A strip to deflate: its rows in the PixelImage layout, or already as RGB samples, and
// what they deflate to: the first deflatedBytes of a buffer kept from strip to strip.
struct Strip {
  const std::uint8_t* rows = nullptr;
  bool rgb = false;
  std::uint32_t rowCount = 0;
  std::vector<std::uint8_t> deflated;
  std::size_t deflatedBytes = 0;
};

// What a thread deflates with: a zlib stream at libtiff's settings, made once and reset for
// each strip, and a row's samples.
struct Deflater {
  z_stream stream{};
  bool made = false;
  std::vector<std::uint8_t> row;
};

class TiffEncoder : public PictureEncoder {
 public:
  TiffEncoder(std::FILE* file, BigTiff bigTiff, WorkerPool* pool) : file_(file), bigTiff_(bigTiff), pool_(pool) {}
  ~TiffEncoder() override {
    if (tiff_ != nullptr) TIFFCleanup(tiff_);
    for (Deflater& deflater : deflaters_)
      if (deflater.made) deflateEnd(&deflater.stream);
  }

  bool begin(std::int32_t width, std::int32_t height) override {
    if (width <= 0 || height <= 0) return false;
    const bool big =
        bigTiff_ == BigTiff::Always || (bigTiff_ == BigTiff::WhenNeeded && tiffNeedsBigTiff(width, height));
    tiff_ = openTiffForWriting(file_, big ? "w8" : "w");
    if (tiff_ == nullptr) return false;
    width_ = static_cast<std::size_t>(width);
    height_ = static_cast<std::uint32_t>(height);
    try {
      partial_.resize(width_ * 3 * std::min(kRowsPerStrip, height_));
      const int threads = pool_ != nullptr ? std::max(pool_->threads(), 1) : 1;
      deflaters_ = std::vector<Deflater>(static_cast<std::size_t>(threads));
      for (Deflater& deflater : deflaters_) {
        deflater.row.resize(width_ * 3);
        if (deflateInit(&deflater.stream, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
        deflater.made = true;
      }
      strips_.resize(kStripsPerThread * deflaters_.size());
    } catch (const std::bad_alloc&) {
      return false;
    }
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
    if (tiff_ == nullptr || rowCount < 0 || received_ + static_cast<std::uint32_t>(rowCount) > height_) return false;
    try {
      return takeRows(rows, static_cast<std::uint32_t>(rowCount));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  bool finish() override {
    if (tiff_ == nullptr || received_ != height_) return false;
    const bool ok = TIFFWriteDirectory(tiff_) != 0 && TIFFFlush(tiff_) != 0;
    TIFFCleanup(tiff_);
    tiff_ = nullptr;
    return ok;
  }

 private:
  // Takes the rows into strips, deflating and writing each few as they are whole.
  bool takeRows(const std::uint8_t* rows, std::uint32_t left) {
    while (left > 0) {
      const std::uint32_t first = received_ % kRowsPerStrip;
      const std::uint32_t stripRows = std::min(kRowsPerStrip, height_ - (received_ - first));
      std::uint32_t taken;
      if (first == 0 && left >= stripRows) {  // a whole strip of the caller's rows
        taken = stripRows;
        add(rows, false, stripRows);
      } else {
        // Part of a strip, kept as samples until the strip is whole; the strips taken go
        // first, since they may hold partial_.
        if (!writeStrips()) return false;
        taken = std::min(left, stripRows - first);
        for (std::uint32_t r = 0; r < taken; ++r)
          pixelsToRgb(rows + r * width_ * 4, width_, partial_.data() + (first + r) * width_ * 3);
        if (first + taken == stripRows) add(partial_.data(), true, stripRows);
      }
      rows += static_cast<std::size_t>(taken) * width_ * 4;
      left -= taken;
      received_ += taken;
      if (count_ == strips_.size() && !writeStrips()) return false;
    }
    return writeStrips();
  }

  // Takes a strip to deflate. Its buffer is made here, on the calling thread, room for a
  // quarter of its samples (about what a mosaic deflates to), so that the pool's threads
  // allocate only where a strip deflates to more, and keep little memory of their own.
  void add(const std::uint8_t* rows, bool rgb, std::uint32_t rowCount) {
    Strip& strip = strips_[count_++];
    strip.rows = rows;
    strip.rgb = rgb;
    strip.rowCount = rowCount;
    const std::size_t room = std::max<std::size_t>(4096, width_ * 3 * rowCount / 4);
    if (strip.deflated.size() < room) strip.deflated.resize(room);
  }

  // Deflates the strips taken (on the pool's threads, a Deflater each) and writes them in
  // order. Their buffers stay for the next.
  bool writeStrips() {
    if (count_ == 0) return true;
    std::atomic<bool> failed{false};
    WorkerPool* pool = count_ > 1 ? pool_ : nullptr;
    runRangesOn(pool, count_, [&](int band, std::size_t first, std::size_t last) {
      Deflater& deflater = deflaters_[static_cast<std::size_t>(band)];
      for (std::size_t k = first; k < last && !failed.load(); ++k)
        if (strips_[k].rowCount > 1 && !deflateStrip(strips_[k], deflater)) failed.store(true);
    });
    bool ok = !failed.load();
    for (std::size_t k = 0; k < count_ && ok; ++k) ok = writeStrip(strips_[k]);
    count_ = 0;
    return ok;
  }

  // libtiff gives a strip that comes in one call to its own deflate (libdeflate where it has
  // it), which a strip of one row does when the rows come one at a time; such a strip (the
  // last, of a height one past a multiple of 16) is handed to libtiff as its row, the others
  // deflated as libtiff deflates row by row.
  bool writeStrip(const Strip& strip) {
    const auto index = static_cast<std::uint32_t>(written_++);
    if (strip.rowCount > 1)
      return TIFFWriteRawStrip(tiff_, index, const_cast<std::uint8_t*>(strip.deflated.data()),
                               static_cast<tmsize_t>(strip.deflatedBytes)) >= 0;
    std::vector<std::uint8_t>& row = deflaters_[0].row;
    if (strip.rgb) std::copy(strip.rows, strip.rows + row.size(), row.begin());
    else pixelsToRgb(strip.rows, width_, row.data());
    return TIFFWriteScanline(tiff_, row.data(), index * kRowsPerStrip, 0) == 1;
  }

  // The strip's samples differenced along each row (each sample less the one a pixel
  // before it), then deflated as one zlib stream, a row at a time (zlib has copied a row
  // once it has taken it).
  bool deflateStrip(Strip& strip, Deflater& deflater) const {
    const std::size_t rowBytes = width_ * 3;
    z_stream& stream = deflater.stream;
    std::uint8_t* row = deflater.row.data();
    std::vector<std::uint8_t>& out = strip.deflated;
    if (deflateReset(&stream) != Z_OK) return false;
    try {
      std::size_t produced = 0;
      // Runs deflate until it has taken all its input (or, finishing, the stream is done).
      auto run = [&](int flush) {
        for (;;) {
          if (produced == out.size()) out.resize(out.size() * 2);
          stream.next_out = out.data() + produced;
          stream.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, 1u << 30));
          const std::size_t room = stream.avail_out;
          const int result = deflate(&stream, flush);
          produced += room - stream.avail_out;
          if (result == Z_STREAM_END) return true;
          if (result != Z_OK && result != Z_BUF_ERROR) return false;
          if (flush != Z_FINISH && stream.avail_in == 0 && stream.avail_out > 0) return true;
        }
      };
      for (std::uint32_t r = 0; r < strip.rowCount; ++r) {
        if (strip.rgb) std::copy(strip.rows + r * rowBytes, strip.rows + (r + 1) * rowBytes, row);
        else pixelsToRgb(strip.rows + r * width_ * 4, width_, row);
        for (std::size_t i = rowBytes; i-- > 3;) row[i] = static_cast<std::uint8_t>(row[i] - row[i - 3]);
        stream.next_in = row;
        stream.avail_in = static_cast<uInt>(rowBytes);
        if (!run(Z_NO_FLUSH)) return false;
      }
      if (!run(Z_FINISH)) return false;
      strip.deflatedBytes = produced;
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  std::FILE* file_;
  BigTiff bigTiff_;
  WorkerPool* pool_;
  TIFF* tiff_ = nullptr;
  std::size_t width_ = 0;
  std::uint32_t height_ = 0, received_ = 0;
  std::size_t written_ = 0;            // strips written
  std::vector<std::uint8_t> partial_;  // the samples of a strip not yet whole
  std::vector<Deflater> deflaters_;    // one a thread of the pool
  std::vector<Strip> strips_;          // the strips taken and not yet written: count_ of them
  std::size_t count_ = 0;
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

std::uint64_t tiffWriterBytes(std::uint64_t width, std::uint64_t threads, std::uint64_t bandRows) {
  constexpr std::uint64_t kZlibStream = 300 << 10;  // level 6: a 64 KB window and 192 KB of tables
  const std::uint64_t strip = kRowsPerStrip * 3 * width;
  const std::uint64_t held = std::min(kStripsPerThread * threads, bandRows / kRowsPerStrip + 1);
  return 2 * strip + threads * (3 * width + kZlibStream) + held * strip / 2;
}

std::unique_ptr<PictureEncoder> newTiffEncoder(std::FILE* file, const SaveOptions& options) {
  return std::make_unique<TiffEncoder>(file, BigTiff::WhenNeeded, options.pool);
}

std::unique_ptr<PictureEncoder> newTiffEncoder(std::FILE* file, BigTiff bigTiff, WorkerPool* pool) {
  return std::make_unique<TiffEncoder>(file, bigTiff, pool);
}
