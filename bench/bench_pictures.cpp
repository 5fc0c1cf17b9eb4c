/*
 * Generates repeatable pictures from a size and a seed, and encodes pictures as BMP or JPEG bytes
 * in memory. Pixels take four bytes, blue first and the fourth zero, in rows without padding; the
 * JPEG path reorders them to RGB. Both encoders only read the picture, which stays the caller's.
 */
#include "bench/bench_pictures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "common/aligned_buffer.h"
#include "imagefile/codecs.h"
#include "imagefile/pixel_image.h"

PixelImage* makeStructuredPicture(int width, int height, unsigned seed) {
  // Installed once, so that pictures may be made on several threads at a time.
  static const bool hooked = (setAllocationHooks(alignedAllocate, alignedRelease), true);
  (void)hooked;
  PixelImage* picture = newPicture(width, height);
  if (picture == nullptr) return nullptr;
  // The arithmetic wraps at 32 bits; as the multiplier is odd, different seeds start from
  // different noise.
  std::uint32_t noise = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Advances once a pixel, so the row by row order is part of the result.
      noise = noise * 1664525u + 1013904223u;
      std::uint8_t* p = picture->pixels + (static_cast<std::size_t>(y) * width + x) * 4;
      const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
      // Five high bits, which repeat far later than the low ones of such a generator, give a grain
      // of -16 to 15.
      const int grain = static_cast<int>((noise >> 24) & 31) - 16;
      auto channel = [&](double v) {
        const int c = static_cast<int>(v * 255.0) + grain;
        // Grain can leave the byte range: v = 1 with grain 15 makes 270, stored as 255.
        return static_cast<std::uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c);
      };
      p[0] = channel(0.5 + 0.5 * std::sin(6.0 * fx + seed));
      p[1] = channel(fy);
      p[2] = channel(0.5 + 0.5 * std::cos(4.0 * (fx + fy) + seed * 0.7));
      p[3] = 0;
    }
  }
  return picture;
}

std::vector<std::uint8_t> bmpFileBytes(const PixelImage* picture) {
  std::vector<std::uint8_t> bytes;
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  if (stream == nullptr) return bytes;
  const bool written = writeBmp(stream, picture);
  // Closing flushes the stream and settles buffer and size, so it must come before they are read.
  std::fclose(stream);
  if (written) bytes.assign(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

std::vector<std::uint8_t> jpegFileBytes(const PixelImage* picture, int quality) {
  const auto width = static_cast<std::size_t>(picture->width);
  std::vector<std::uint8_t> row(width * 3);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // Given a null out, libjpeg allocates the buffer itself; out and outSize are final only after
  // jpeg_finish_compress, and the buffer is then freed here.
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(picture->width);
  cinfo.image_height = static_cast<JDIMENSION>(picture->height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // jpeg_write_scanlines advances next_scanline, which serves as the row counter.
    const std::uint8_t* p = picture->pixels + cinfo.next_scanline * width * 4;
    for (std::size_t x = 0; x < width; ++x) {
      row[x * 3] = p[x * 4 + 2];
      row[x * 3 + 1] = p[x * 4 + 1];
      row[x * 3 + 2] = p[x * 4];
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> bytes(out, out + outSize);
  std::free(out);
  return bytes;
}
