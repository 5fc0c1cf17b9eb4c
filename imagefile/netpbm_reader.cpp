// The Netpbm reader: PBM, PGM and PPM, in their plain (P1, P2, P3) and raw (P4, P5, P6)
// forms, the first picture of a file. The format is a few lines, so it is read here.
//
//   magic "P1" to "P6", then white-space separated decimal width, height and (but for
//   bitmaps) the largest sample value, 1 to 65535; "#" starts a comment to the line's end.
//   Raw forms: one white-space byte, then rows top down, samples of 1 byte (largest value
//   below 256) or 2 bytes big-endian; bitmaps 8 pixels a byte, the leftmost in the high
//   bit, each row to a whole byte. Plain forms: samples as decimal numbers; bitmap digits
//   need nothing between them. In a bitmap 1 is black. Samples round to 8 bits; a sample
//   above the largest value is taken as the largest.
#include <cstring>

#include "common/checked_size.h"
#include "imagefile/byte_cursor.h"
#include "imagefile/codecs.h"
#include "imagefile/sample_rules.h"

namespace {

constexpr std::uint32_t kMaxNumber = 0xFFFFFFFFu / 10 - 1;

bool isSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Skips white space and comments.
void skipSpace(ByteCursor& cursor) {
  std::uint8_t c;
  while (cursor.remaining() > 0) {
    c = *cursor.here();
    if (isSpace(c)) {
      cursor.skip(1);
    } else if (c == '#') {
      while (cursor.readU8(c) && c != '\n' && c != '\r') {
      }
    } else {
      return;
    }
  }
}

// A decimal number after white space; false when there is none or it is too large.
bool readNumber(ByteCursor& cursor, std::uint32_t& value) {
  skipSpace(cursor);
  if (cursor.remaining() == 0 || *cursor.here() < '0' || *cursor.here() > '9') return false;
  value = 0;
  while (cursor.remaining() > 0 && *cursor.here() >= '0' && *cursor.here() <= '9') {
    if (value > kMaxNumber) return false;
    value = value * 10 + (*cursor.here() - '0');
    cursor.skip(1);
  }
  return true;
}

// The next plain bitmap digit.
bool readBit(ByteCursor& cursor, std::uint32_t& bit) {
  skipSpace(cursor);
  std::uint8_t c;
  if (!cursor.readU8(c) || (c != '0' && c != '1')) return false;
  bit = c - '0';
  return true;
}

}  // namespace

bool readNetpbm(const std::uint8_t* data, std::size_t size, PixelImage* picture) {
  ByteCursor cursor(data, size);
  std::uint8_t p, kind;
  if (!cursor.readU8(p) || !cursor.readU8(kind) || p != 'P' || kind < '1' || kind > '6') return false;
  const int type = kind - '0';
  const bool raw = type >= 4;
  const bool bitmap = type == 1 || type == 4;
  const std::size_t channels = (type == 3 || type == 6) ? 3 : 1;
  std::uint32_t width, height, maximum = 1;
  if (!readNumber(cursor, width) || !readNumber(cursor, height)) return false;
  if (!bitmap && (!readNumber(cursor, maximum) || maximum < 1 || maximum > 65535)) return false;
  std::size_t pixelBytes;
  if (width == 0 || height == 0 || !decodedPictureBytes(width, height, &pixelBytes)) return false;

  // What the samples need at the least, checked before the pixels are allocated.
  std::size_t needed;
  const std::size_t sampleBytes = maximum > 255 ? 2 : 1;
  if (raw) {
    std::uint8_t separator;
    if (!cursor.readU8(separator) || !isSpace(separator)) return false;
    const std::size_t rowBytes = bitmap ? (std::size_t{width} + 7) / 8 : std::size_t{width} * channels * sampleBytes;
    if (!checkedMultiply(rowBytes, height, &needed)) return false;
  } else if (!checkedMultiply3(width, height, channels, &needed)) {
    return false;
  }
  if (cursor.remaining() < needed) return false;

  auto* pixels = static_cast<std::uint8_t*>(hookAllocate(pixelBytes));
  if (pixels == nullptr) return false;
  bool ok = true;
  for (std::size_t y = 0; ok && y < height; ++y) {
    std::uint8_t bits = 0;
    for (std::size_t x = 0; ok && x < width; ++x) {
      std::uint8_t* out = pixels + (y * width + x) * 4;
      if (bitmap) {
        std::uint32_t bit = 0;
        if (raw) {
          if (x % 8 == 0) ok = cursor.readU8(bits);
          bit = (bits >> (7 - x % 8)) & 1;
        } else {
          ok = readBit(cursor, bit);
        }
        const std::uint8_t v = bit ? 0 : 255;
        putPixel(out, v, v, v);
        continue;
      }
      std::uint8_t c[3];
      for (std::size_t k = 0; ok && k < channels; ++k) {
        std::uint32_t v = 0;
        if (raw && sampleBytes == 1) {
          std::uint8_t b = 0;
          ok = cursor.readU8(b);
          v = b;
        } else if (raw) {
          std::uint8_t b[2];
          ok = cursor.readBytes(b, 2);
          v = (b[0] << 8) | b[1];
        } else {
          ok = readNumber(cursor, v);
        }
        c[k] = roundSampleTo8(v, maximum);
      }
      if (channels == 1) c[1] = c[2] = c[0];
      putPixel(out, c[0], c[1], c[2]);
    }
  }
  if (!ok) {
    hookRelease(pixels);
    return false;
  }
  picture->width = static_cast<std::int32_t>(width);
  picture->height = static_cast<std::int32_t>(height);
  picture->pixels = pixels;
  return true;
}
