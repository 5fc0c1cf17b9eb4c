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

// Largest width or height, and largest pixel array, that any picture may have. A picture
// beyond either fails to load (or a run that would make one says "Too Big!").
constexpr std::int64_t kMaxPictureDimension = 1 << 18;
constexpr std::size_t kMaxPictureBytes = std::size_t{1} << 34;

// Bytes of a width x height picture of 4-byte pixels into *out. False for a negative side,
// a side above kMaxPictureDimension, or a total above kMaxPictureBytes. Zero sides are
// allowed here (an empty picture); readers refuse them themselves.
inline bool pictureBytes(std::int64_t width, std::int64_t height, std::size_t* out) {
  if (width < 0 || height < 0) return false;
  if (width > kMaxPictureDimension || height > kMaxPictureDimension) return false;
  std::size_t bytes;
  if (!checkedMultiply3(static_cast<std::size_t>(width), static_cast<std::size_t>(height), 4, &bytes))
    return false;
  if (bytes > kMaxPictureBytes) return false;
  *out = bytes;
  return true;
}
