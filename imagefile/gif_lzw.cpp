// GIF LZW decoding into pixels.
//
// The code table is fixed at 4096 entries (12-bit codes). Every entry above the literals
// names an earlier entry as its prefix, so a chain always ends at a literal within 4096
// steps and the string stack never needs more than 4096 bytes.
#include "imagefile/gif_lzw.h"

#include "imagefile/pixel_image.h"

namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 1 << kMaxCodeBits;

struct LzwTables {
  std::uint16_t prefix[kTableSize];  // entry's string without its last byte
  std::uint8_t suffix[kTableSize];   // entry's last byte
  std::uint8_t stack[kTableSize];    // one string, last byte first
};

// Reads codes from the sub-blocks: a length byte, that many bytes, ..., a length of 0.
struct CodeReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position = 0;
  std::size_t blockLeft = 0;  // bytes of the current sub-block not yet taken
  std::uint32_t bits = 0;     // taken but unused bits, lowest first
  int bitCount = 0;
  bool ended = false;

  // The next code of the given width into code; false at the end of the data.
  bool next(int width, int& code) {
    while (bitCount < width) {
      if (ended) return false;
      if (blockLeft == 0) {
        if (position >= size || data[position] == 0) {
          ended = true;
          return false;
        }
        blockLeft = data[position++];
      }
      if (position >= size) {
        ended = true;
        return false;
      }
      bits |= static_cast<std::uint32_t>(data[position++]) << bitCount;
      bitCount += 8;
      --blockLeft;
    }
    code = static_cast<int>(bits & ((1u << width) - 1));
    bits >>= width;
    bitCount -= width;
    return true;
  }
};

void putPixel(GifPixelSink& sink, std::uint8_t index) {
  const std::uint8_t* entry = sink.palette + index * 3;
  std::uint8_t* pixel = sink.pixels + sink.written * 4;
  pixel[0] = entry[2];
  pixel[1] = entry[1];
  pixel[2] = entry[0];
  ++sink.written;
}

}  // namespace

GifLzwEnd decodeGifLzw(const std::uint8_t* data, std::size_t size, int minimumCodeSize, GifPixelSink& sink) {
  if (minimumCodeSize < 2 || minimumCodeSize > 8) return GifLzwEnd::BadMinimumCodeSize;
  if (sink.written >= sink.pixelCount) return GifLzwEnd::Complete;
  auto* tables = static_cast<LzwTables*>(hookAllocate(sizeof(LzwTables)));
  if (tables == nullptr) return GifLzwEnd::OutOfMemory;

  const int clearCode = 1 << minimumCodeSize;
  const int endCode = clearCode + 1;
  for (int i = 0; i < clearCode; ++i) {
    tables->prefix[i] = 0;
    tables->suffix[i] = static_cast<std::uint8_t>(i);
  }
  CodeReader reader{data, size};
  int width = minimumCodeSize + 1;
  int nextFree = clearCode + 2;
  int previous = -1;               // last code decoded since a clear, or -1
  std::uint8_t previousFirst = 0;  // first byte of that code's string

  GifLzwEnd result = GifLzwEnd::EndOfData;
  int code;
  while (reader.next(width, code)) {
    if (code == clearCode) {
      width = minimumCodeSize + 1;
      nextFree = clearCode + 2;
      previous = -1;
      continue;
    }
    if (code == endCode) {
      result = GifLzwEnd::EndOfInformation;
      break;
    }
    // A code may name an entry that exists, or (given a previous string) the one about to be
    // made; anything else cannot come from an encoder.
    if (code > nextFree || (previous < 0 && code >= clearCode) || (code == nextFree && nextFree >= kTableSize)) {
      result = GifLzwEnd::BadCode;
      break;
    }
    int depth = 0;
    int walk = code;
    if (code == nextFree) {
      // The string of the previous code followed by its own first byte.
      tables->stack[depth++] = previousFirst;
      walk = previous;
    }
    while (walk >= clearCode) {
      tables->stack[depth++] = tables->suffix[walk];
      walk = tables->prefix[walk];
    }
    tables->stack[depth++] = static_cast<std::uint8_t>(walk);
    const std::uint8_t first = static_cast<std::uint8_t>(walk);

    while (depth > 0 && sink.written < sink.pixelCount) putPixel(sink, tables->stack[--depth]);
    if (sink.written >= sink.pixelCount) {
      result = GifLzwEnd::Complete;
      break;
    }

    if (previous >= 0 && nextFree < kTableSize) {
      tables->prefix[nextFree] = static_cast<std::uint16_t>(previous);
      tables->suffix[nextFree] = first;
      ++nextFree;
      if (nextFree == (1 << width) && width < kMaxCodeBits) ++width;
    }
    previous = code;
    previousFirst = first;
  }
  hookRelease(tables);
  return result;
}
