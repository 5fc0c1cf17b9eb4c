// The JPEG reader of the codec table: decodes the file's rows and turns them into
// 4-byte blue, green, red pixels, converted from the file's ICC profile to sRGB and turned
// upright as its EXIF orientation asks.
#include <cstdlib>

#include "common/checked_size.h"
#include "imagefile/codecs.h"
#include "imagefile/jpeg_decoder.h"
#include "imagefile/upright_colour.h"

bool readJpeg(const std::uint8_t* data, std::size_t size, PixelImage* picture) {
  JpegDecodeRequest request;
  request.size = kJpegDecodeRequestSize;
  JpegMetadata metadata;
  if (decodeJpegFromMemory(data, size, &request, hookAllocate, hookRelease, &metadata) != JpegDecodeResult::Ok)
    return false;

  std::size_t bytes;
  std::uint8_t* pixels = nullptr;
  if (decodedPictureBytes(request.width, request.height, &bytes))
    pixels = static_cast<std::uint8_t*>(hookAllocate(bytes));
  if (pixels == nullptr) {
    hookRelease(request.buffer);
    std::free(metadata.profile);
    return false;
  }

  const std::size_t step = static_cast<std::size_t>(request.bitsPerPixel / 8);
  const auto width = static_cast<std::size_t>(request.width);
  const auto stride = static_cast<std::size_t>(request.stride);
  std::uint8_t* out = pixels;
  for (std::size_t y = 0; y < static_cast<std::size_t>(request.height); ++y) {
    const std::uint8_t* in = request.buffer + y * stride;  // the row's padding is never read
    for (std::size_t x = 0; x < width; ++x, in += step, out += 4) {
      if (step == 1) {
        out[0] = out[1] = out[2] = in[0];
      } else {
        out[0] = in[2];  // blue
        out[1] = in[1];  // green
        out[2] = in[0];  // red
      }
      out[3] = 0;
    }
  }
  hookRelease(request.buffer);

  picture->width = request.width;
  picture->height = request.height;
  picture->pixels = pixels;
  const bool upright = finishPicture(picture, metadata.orientation, metadata.profile, metadata.profileSize, step == 1);
  std::free(metadata.profile);
  if (!upright) {
    hookRelease(pixels);
    *picture = PixelImage{};
  }
  return upright;
}
