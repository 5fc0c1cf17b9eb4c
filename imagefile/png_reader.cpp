// The PNG reader, through libspng: every colour type and bit depth, palettes, tRNS
// transparency, Adam7 interlacing; an iCCP profile is converted to sRGB and an eXIf
// orientation applied.
//
// The picture is decoded a row at a time into one row of 8- or 16-bit RGBA (16 only for
// 16-bit files), and each row goes straight into the pixel array: no whole-picture buffer
// but the pixels. An interlaced file gives each of its seven passes' rows in turn; the pass
// says which columns of its row it holds. libspng is held to the picture's size and to
// the chunk limits below, so its own allocations stay small.
#include <spng.h>

#include <cstring>
#include <vector>

#include "common/checked_size.h"
#include "imagefile/codecs.h"
#include "imagefile/sample_rules.h"
#include "imagefile/upright_colour.h"

namespace {

// A chunk larger than this (an ICC profile, EXIF data, text) is not a camera's.
constexpr std::size_t kMaxChunkBytes = std::size_t{16} << 20;
constexpr std::size_t kMaxChunkCacheBytes = std::size_t{64} << 20;

// Adam7: the first column of each pass and the step between its columns.
constexpr int kPassFirstColumn[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int kPassColumnStep[7] = {8, 8, 4, 4, 2, 2, 1};

struct SpngContext {
  spng_ctx* ctx = spng_ctx_new(0);
  ~SpngContext() { spng_ctx_free(ctx); }
};

// Converts the columns first, first + step, ... of one decoded RGBA row into the picture.
void convertRow(const std::uint8_t* rgba, bool sixteen, std::uint8_t* out, std::size_t width, std::size_t first,
                std::size_t step) {
  for (std::size_t x = first; x < width; x += step) {
    std::uint8_t c[4];
    if (sixteen) {
      for (int k = 0; k < 4; ++k) {
        std::uint16_t v;
        std::memcpy(&v, rgba + x * 8 + k * 2, 2);  // host order
        c[k] = roundSampleTo8(v, 65535);
      }
    } else {
      std::memcpy(c, rgba + x * 4, 4);
    }
    putPixel(out + x * 4, c[0], c[1], c[2], c[3]);
  }
}

}  // namespace

bool readPng(const std::uint8_t* data, std::size_t size, PixelImage* picture) {
  SpngContext png;
  if (png.ctx == nullptr) return false;
  spng_set_crc_action(png.ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  spng_set_image_limits(png.ctx, static_cast<std::uint32_t>(kMaxPictureDimension),
                        static_cast<std::uint32_t>(kMaxPictureDimension));
  spng_set_chunk_limits(png.ctx, kMaxChunkBytes, kMaxChunkCacheBytes);
  if (spng_set_png_buffer(png.ctx, data, size) != 0) return false;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(png.ctx, &ihdr) != 0) return false;
  std::size_t pixelBytes;
  if (ihdr.width == 0 || ihdr.height == 0 || !decodedPictureBytes(ihdr.width, ihdr.height, &pixelBytes)) return false;

  const bool sixteen = ihdr.bit_depth == 16;
  const int format = sixteen ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  const std::size_t width = ihdr.width;
  std::vector<std::uint8_t> row(width * (sixteen ? 8 : 4));
  auto* pixels = static_cast<std::uint8_t*>(hookAllocate(pixelBytes));
  if (pixels == nullptr) return false;
  std::memset(pixels, 0, pixelBytes);

  bool ok = spng_decode_image(png.ctx, nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) == 0;
  while (ok) {
    spng_row_info info{};
    if (spng_get_row_info(png.ctx, &info) != 0 || info.row_num >= ihdr.height) {
      ok = false;
      break;
    }
    const int status = spng_decode_row(png.ctx, row.data(), row.size());
    if (status != 0 && status != SPNG_EOI) {
      ok = false;
      break;
    }
    const bool interlaced = ihdr.interlace_method != 0 && info.pass >= 0 && info.pass < 7;
    convertRow(row.data(), sixteen, pixels + static_cast<std::size_t>(info.row_num) * width * 4, width,
               interlaced ? kPassFirstColumn[info.pass] : 0, interlaced ? kPassColumnStep[info.pass] : 1);
    if (status == SPNG_EOI) break;
  }
  if (!ok) {
    hookRelease(pixels);
    return false;
  }

  // The chunks after the image data (eXIf may stand there) up to the end: a file cut short
  // there is a failed load, as anywhere else.
  if (spng_decode_chunks(png.ctx) != 0) {
    hookRelease(pixels);
    return false;
  }
  spng_iccp iccp{};
  const bool hasProfile = spng_get_iccp(png.ctx, &iccp) == 0 && iccp.profile != nullptr;
  spng_exif exif{};
  int orientation = 1;
  if (spng_get_exif(png.ctx, &exif) == 0 && exif.data != nullptr)
    orientation = exifOrientation(reinterpret_cast<const std::uint8_t*>(exif.data), exif.length);
  const bool grey =
      (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE || ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA);
  picture->width = static_cast<std::int32_t>(ihdr.width);
  picture->height = static_cast<std::int32_t>(ihdr.height);
  picture->pixels = pixels;
  if (!finishPicture(picture, orientation, hasProfile ? reinterpret_cast<const std::uint8_t*>(iccp.profile) : nullptr,
                     hasProfile ? iccp.profile_len : 0, grey)) {
    hookRelease(picture->pixels);
    *picture = PixelImage{};
    return false;
  }
  return true;
}
