// The stand-in PNG writer, through libpng. libpng reports errors by longjmp, so the encoding
// runs in a function of its own whose locals need no destructors, and everything it uses is
// made before and released after it.
#include "composer/report_png_writer.h"

#include <png.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Errors jump back to encode's setjmp; warnings are dropped (there is no one to read them).
void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

bool encode(png_structp png, png_infop info, std::FILE* file, const PixelImage* picture, std::uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture->width), static_cast<png_uint_32>(picture->height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t width = static_cast<std::size_t>(picture->width);
  for (std::int32_t y = 0; y < picture->height; ++y) {
    const std::uint8_t* from = picture->pixels + static_cast<std::size_t>(y) * width * 4;
    for (std::size_t x = 0; x < width; ++x) {
      row[3 * x] = from[4 * x + 2];
      row[3 * x + 1] = from[4 * x + 1];
      row[3 * x + 2] = from[4 * x];
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool writeRgbPngThroughLibpng(std::FILE* file, const PixelImage* picture) {
  if (picture == nullptr || picture->pixels == nullptr || picture->width <= 0 || picture->height <= 0) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  auto* row = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(picture->width) * 3));
  const bool ok = info != nullptr && row != nullptr && encode(png, info, file, picture, row);
  std::free(row);
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  return ok;
}
