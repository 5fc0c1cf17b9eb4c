// GIF87a reader: the first image of the file, which must not be interlaced.
//
// Layout (16-bit values little-endian):
//   signature "GIF87a"                          6
//   screen width, screen height                 2 + 2
//   screen flags                                1   bit 7 global table, bits 0-2 size code k
//   background index, pixel aspect              1 + 1  (ignored)
//   global colour table                         3 x 2^(k+1), red green blue, if flagged
//   image separator, left, top                  1 + 2 + 2  (ignored, separator unchecked)
//   image width, image height                   2 + 2
//   image flags                                 1   bit 7 local table, bit 6 interlaced,
//                                                   bits 0-2 size code
//   local colour table                          3 x 2^(k+1), if flagged; read over the global
//   LZW minimum code size                       1
//   code stream in sub-blocks                   length byte + bytes, ..., length 0
//
// A code stream that stops early, for whatever reason, leaves the remaining pixels black and
// the picture still loads.
#include <cstring>

#include "common/checked_size.h"
#include "imagefile/byte_cursor.h"
#include "imagefile/codecs.h"
#include "imagefile/gif_lzw.h"

namespace {

constexpr std::uint8_t kTableFlag = 0x80;
constexpr std::uint8_t kInterlaceFlag = 0x40;

// Reads a colour table of the flags' size code over the start of palette.
bool readColourTable(ByteCursor& cursor, std::uint8_t flags, std::uint8_t* palette) {
  const std::size_t entries = std::size_t{2} << (flags & 0x07);
  return cursor.readBytes(palette, entries * 3);
}

}  // namespace

bool readGif(const std::uint8_t* data, std::size_t size, PixelImage* picture) {
  ByteCursor cursor(data, size);
  char signature[6];
  if (!cursor.readBytes(signature, 6) || std::memcmp(signature, "GIF87a", 6) != 0) return false;

  // Entries no table reaches stay black.
  std::uint8_t palette[256 * 3] = {};
  std::uint16_t width, height;
  std::uint8_t flags, ignored;
  if (!cursor.readU16(width) || !cursor.readU16(height) || !cursor.readU8(flags) || !cursor.readU8(ignored) ||
      !cursor.readU8(ignored))
    return false;
  if ((flags & kTableFlag) && !readColourTable(cursor, flags, palette)) return false;

  if (!cursor.skip(5) || !cursor.readU16(width) || !cursor.readU16(height) || !cursor.readU8(flags)) return false;
  if ((flags & kTableFlag) && !readColourTable(cursor, flags, palette)) return false;
  if (flags & kInterlaceFlag) return false;
  // An image without pixels is no picture to work with.
  if (width == 0 || height == 0) return false;

  std::size_t bytes;
  if (!decodedPictureBytes(width, height, &bytes)) return false;
  auto* pixels = static_cast<std::uint8_t*>(hookAllocate(bytes));
  if (pixels == nullptr) return false;
  std::memset(pixels, 0, bytes);

  // A file that ends before the minimum code size byte holds no codes: all pixels black.
  std::uint8_t minimumCodeSize;
  if (cursor.readU8(minimumCodeSize)) {
    GifPixelSink sink{palette, pixels, bytes / 4};
    const GifLzwEnd end = decodeGifLzw(cursor.here(), cursor.remaining(), minimumCodeSize, sink);
    if (end == GifLzwEnd::OutOfMemory || end == GifLzwEnd::BadMinimumCodeSize) {
      hookRelease(pixels);
      return false;
    }
  }
  picture->width = width;
  picture->height = height;
  picture->pixels = pixels;
  return true;
}
