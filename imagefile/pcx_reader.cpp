// PCX reader: run-length encoded palette pictures of 1, 2 or 4 bits in one or more planes,
// 256-colour pictures with the palette at the end, and 24-bit pictures in three planes.
//
// Header, 128 bytes (16-bit values little-endian); the fields used:
//   1   version                  8-bit pictures are coloured only when it is 5
//   3   bits per pixel b         1, 2, 4 or 8
//   4   Xmin, 6 Ymin, 8 Xmax, 10 Ymax   width = Xmax - Xmin + 1, height = Ymax - Ymin + 1
//   16  header palette           16 entries of red, green, blue
//   65  planes n
//   66  bytes per line L         bytes of one plane of one row
// Then the run-length data: a byte with both top bits set repeats the next byte (its low six
// bits) times, any other byte stands for itself. It is expanded into samples, one byte per
// pixel per plane: each row holds n planes of L x (8 / b) samples. 256-colour pictures end
// with the byte 12 and 768 bytes of red, green, blue.
#include <cstring>

#include "common/checked_size.h"
#include "imagefile/byte_cursor.h"
#include "imagefile/codecs.h"

namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::uint8_t kEndPaletteMarker = 12;

struct PcxHeader {
  std::uint8_t version;
  int bitsPerPixel;
  int planes;
  std::size_t bytesPerLine;
  std::int64_t width;
  std::int64_t height;
  std::uint8_t palette[256 * 3];  // the header's 16 entries; the rest stay black
};

std::uint16_t u16At(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// False for a header whose sizes cannot describe a picture.
bool parseHeader(const std::uint8_t* h, PcxHeader& header) {
  header.version = h[1];
  header.bitsPerPixel = h[3];
  const int xMin = u16At(h + 4), yMin = u16At(h + 6), xMax = u16At(h + 8), yMax = u16At(h + 10);
  header.planes = h[65];
  header.bytesPerLine = u16At(h + 66);
  std::memset(header.palette, 0, sizeof header.palette);
  std::memcpy(header.palette, h + 16, 48);
  const int b = header.bitsPerPixel;
  if (b != 1 && b != 2 && b != 4 && b != 8) return false;
  // No planes is usable: an index summed over no planes is 0.
  if (xMax < xMin || yMax < yMin) return false;
  header.width = std::int64_t{xMax} - xMin + 1;
  header.height = std::int64_t{yMax} - yMin + 1;
  // Every row of a plane must hold the picture's width.
  return static_cast<std::int64_t>(header.bytesPerLine * (8 / b)) >= header.width;
}

// Expands the run-length data at cursor into count samples. False when the data ends first.
bool expandRuns(ByteCursor& cursor, int bitsPerPixel, std::uint8_t* samples, std::size_t count) {
  const int perByte = 8 / bitsPerPixel;
  const unsigned mask = (1u << bitsPerPixel) - 1;
  std::size_t filled = 0;
  while (filled < count) {
    std::uint8_t c, value;
    if (!cursor.readU8(c)) return false;
    int repeat = 1;
    value = c;
    if ((c & 0xC0) == 0xC0) {
      repeat = c & 0x3F;
      if (!cursor.readU8(value)) return false;
    }
    for (int r = 0; r < repeat && filled < count; ++r) {
      for (int k = perByte - 1; k >= 0 && filled < count; --k)
        samples[filled++] = static_cast<std::uint8_t>((value >> (k * bitsPerPixel)) & mask);
    }
  }
  return true;
}

void setPixel(std::uint8_t* pixel, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  pixel[0] = blue;
  pixel[1] = green;
  pixel[2] = red;
}

void setFromPalette(std::uint8_t* pixel, const std::uint8_t* palette, unsigned index) {
  const std::uint8_t* entry = palette + index * 3;
  setPixel(pixel, entry[0], entry[1], entry[2]);
}

}  // namespace

bool readPcx(const std::uint8_t* data, std::size_t size, PixelImage* picture) {
  if (size < kHeaderBytes) return false;
  PcxHeader header;
  if (!parseHeader(data, header)) return false;
  ByteCursor cursor(data + kHeaderBytes, size - kHeaderBytes);

  const int b = header.bitsPerPixel;
  const std::size_t planeSamples = header.bytesPerLine * static_cast<std::size_t>(8 / b);
  std::size_t rowSamples, sampleCount, pixelBytes;
  if (!checkedMultiply(planeSamples, header.planes, &rowSamples) ||
      !checkedMultiply(rowSamples, static_cast<std::size_t>(header.height), &sampleCount) ||
      !decodedPictureBytes(header.width, header.height, &pixelBytes))
    return false;
  // The samples and the pixels are held together, so both count against the readers' cap.
  // No byte of run-length data gives more than 63 x 8 samples, so data too short to fill the
  // buffer is refused before the buffer is allocated.
  std::size_t mostSamples;
  if (!decodeFits(header.width, header.height, sampleCount) ||
      (checkedMultiply(cursor.remaining(), 63 * 8, &mostSamples) && sampleCount > mostSamples))
    return false;

  // At least one byte: a picture without planes must not depend on what allocate(0) gives.
  auto* samples = static_cast<std::uint8_t*>(hookAllocate(sampleCount > 0 ? sampleCount : 1));
  if (samples == nullptr) return false;
  if (!expandRuns(cursor, b, samples, sampleCount)) {
    hookRelease(samples);
    return false;
  }
  auto* pixels = static_cast<std::uint8_t*>(hookAllocate(pixelBytes));
  if (pixels == nullptr) {
    hookRelease(samples);
    return false;
  }
  // Pictures with no colour conversion (8 bits but not version 5, or neither an end palette
  // nor three planes) stay black.
  std::memset(pixels, 0, pixelBytes);

  const auto width = static_cast<std::size_t>(header.width);
  const auto height = static_cast<std::size_t>(header.height);
  if (b < 8) {
    for (std::size_t y = 0; y < height; ++y) {
      const std::uint8_t* row = samples + y * rowSamples;
      for (std::size_t x = 0; x < width; ++x) {
        // Planes shifted past the index's 8 bits add nothing to it.
        unsigned index = 0;
        for (int k = 0; k < header.planes && k * b < 8; ++k)
          index |= static_cast<unsigned>(row[k * planeSamples + x]) << (k * b);
        setFromPalette(pixels + (y * width + x) * 4, header.palette, index & 0xFF);
      }
    }
  } else if (header.version == 5) {
    std::uint8_t marker;
    std::uint8_t endPalette[256 * 3];
    if (cursor.readU8(marker) && marker == kEndPaletteMarker) {
      // Without plane 0 there is no index to colour from.
      if (cursor.readBytes(endPalette, sizeof endPalette) && header.planes > 0) {
        for (std::size_t y = 0; y < height; ++y)
          for (std::size_t x = 0; x < width; ++x)
            setFromPalette(pixels + (y * width + x) * 4, endPalette, samples[y * rowSamples + x]);
      }
    } else if (header.planes == 3) {
      for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = samples + y * rowSamples;
        for (std::size_t x = 0; x < width; ++x)
          setPixel(pixels + (y * width + x) * 4, row[x], row[planeSamples + x], row[2 * planeSamples + x]);
      }
    }
  }
  hookRelease(samples);
  picture->width = static_cast<std::int32_t>(header.width);
  picture->height = static_cast<std::int32_t>(header.height);
  picture->pixels = pixels;
  return true;
}
