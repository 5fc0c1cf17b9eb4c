// Checked size arithmetic for every allocation whose size comes from a file or a setting.
#pragma once

#include <cstddef>
#include <cstdint>

// a * b into *out; false (and *out untouched) when the product does not fit in size_t.
inline bool checkedMultiply(std::size_t a, std::size_t b, std::size_t* out) {
  std::size_t r;
  if (__builtin_mul_overflow(a, b, &r)) return false;
  *out = r;
  return true;
}

// a + b into *out; false when the sum does not fit.
inline bool checkedAdd(std::size_t a, std::size_t b, std::size_t* out) {
  std::size_t r;
  if (__builtin_add_overflow(a, b, &r)) return false;
  *out = r;
  return true;
}

// a * b * c into *out; false on overflow.
inline bool checkedMultiply3(std::size_t a, std::size_t b, std::size_t c, std::size_t* out) {
  std::size_t ab;
  return checkedMultiply(a, b, &ab) && checkedMultiply(ab, c, out);
}

// Caps on picture sizes, so that a bad or giant input fails cleanly instead of taking the
// machine's memory.
//  - kMaxPictureDimension: no side above 262144 pixels.
//  - kMaxPictureBytes (4 GiB of pixels, about 1.07 billion): the largest picture the
//    program makes, which is the mosaic. A larger mosaic could not be saved anyway: its BMP
//    file would pass the 32-bit size field. A run that would need more says "Too Big!".
//  - kMaxDecodedPictureBytes (1 GiB of pixels, 268 million: a 16384 x 16384 picture, well
//    above any camera's): the largest picture a reader decodes. A few bytes of GIF, PCX or
//    run-length BMP can claim any size, and the reader must allocate (and clear) it before
//    it can tell; this cap keeps such a file to a quarter of a second and a gigabyte.
constexpr std::int64_t kMaxPictureDimension = 1 << 18;
constexpr std::size_t kMaxPictureBytes = std::size_t{1} << 32;
constexpr std::size_t kMaxDecodedPictureBytes = std::size_t{1} << 30;

// Bytes of a width x height picture of 4-byte pixels into *out. False for a negative side,
// a side above kMaxPictureDimension, or a total above limit. Zero sides are allowed here
// (an empty picture); readers refuse them themselves.
inline bool pictureBytes(std::int64_t width, std::int64_t height, std::size_t* out,
                         std::size_t limit = kMaxPictureBytes) {
  if (width < 0 || height < 0) return false;
  if (width > kMaxPictureDimension || height > kMaxPictureDimension) return false;
  std::size_t bytes;
  if (!checkedMultiply3(static_cast<std::size_t>(width), static_cast<std::size_t>(height), 4, &bytes)) return false;
  if (bytes > limit) return false;
  *out = bytes;
  return true;
}

// The largest picture file we read: an uncompressed picture at the readers' cap in the
// widest layout a reader takes (16-bit RGBA, 8 bytes a pixel), with room for headers. A
// larger file is refused before any of it is read.
constexpr std::size_t kMaxPictureFileBytes = 2 * kMaxDecodedPictureBytes + (std::size_t{1} << 20);

// The same under the readers' cap: what a picture file may decode to.
inline bool decodedPictureBytes(std::int64_t width, std::int64_t height, std::size_t* out) {
  return pictureBytes(width, height, out, kMaxDecodedPictureBytes);
}

// The readers' cap holds for a whole decode: the picture together with the buffers a
// reader or its library holds for the whole picture while it decodes (a PCX file's
// samples, libjpeg's coefficients of a progressive file, a library's decoded planes). True
// when a width x height picture and extraBytes of such buffers stay within it.
inline bool decodeFits(std::int64_t width, std::int64_t height, std::size_t extraBytes) {
  std::size_t bytes, total;
  return decodedPictureBytes(width, height, &bytes) && checkedAdd(bytes, extraBytes, &total) &&
         total <= kMaxDecodedPictureBytes;
}
