// The LZW decoder of GIF image data: variable-length codes packed least significant bit
// first in length-prefixed sub-blocks, with clear and end-of-information codes.
#pragma once

#include <cstddef>
#include <cstdint>

// Why decoding stopped.
enum class GifLzwEnd {
  Complete,            // every pixel was set
  EndOfInformation,    // the end-of-information code came first
  EndOfData,           // the sub-blocks (or the bytes) ran out first
  BadCode,             // a code beyond the next free table entry, or a table code with no
                       // previous string to build on
  BadMinimumCodeSize,  // the minimum code size is outside 2 to 8; nothing was decoded
  OutOfMemory,         // the code table could not be allocated; nothing was decoded
};

// Where decoded colour indices go: pixel n (0, 1, ...) of pixels gets the palette entry's
// blue, green and red in bytes 0 to 2. palette holds 256 entries of red, green, blue, so
// every index a code stream of at most 8-bit colours can give has an entry.
struct GifPixelSink {
  const std::uint8_t* palette;  // 768 bytes, not owned
  std::uint8_t* pixels;         // pixelCount x 4 bytes, not owned
  std::size_t pixelCount;
  std::size_t written = 0;  // pixels set so far
};

// Decodes the code stream in data (the sub-blocks that follow the minimum code size byte)
// into sink until every pixel is set, the end-of-information code, or the end of the data.
// The code table comes from the allocation hooks and is released before returning.
GifLzwEnd decodeGifLzw(const std::uint8_t* data, std::size_t size, int minimumCodeSize, GifPixelSink& sink);
