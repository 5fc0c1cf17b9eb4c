// The BMP writer: always uncompressed 24-bit, bottom row first.
//
// The file, little-endian:
//   offset  0  "BM"
//           2  file size u32: 54 + height x row length, row length = 3 x width + (width mod 4)
//           6  two reserved u16, 0
//          10  pixel data offset u32: 54
//          14  info header size u32: 40
//          18  width i32, height i32 (positive: rows run bottom-up)
//          26  planes u16: 1, bit count u16: 24
//          30  compression, image size, horizontal and vertical resolution, colours used,
//              important colours: six u32, all 0
//          54  rows from the picture's bottom row to its top; each pixel blue, green, red;
//              each row followed by (width mod 4) zero bytes
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "imagefile/codecs.h"
#include "imagefile/pixel_image.h"

namespace {

constexpr std::uint32_t kHeaderBytes = 54;

void putU16(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

void putU32(std::uint8_t* out, std::uint32_t value) {
  putU16(out, value & 0xFFFF);
  putU16(out + 2, value >> 16);
}

}  // namespace

bool writeBmp(std::FILE* file, const PixelImage* picture) {
  if (picture == nullptr || picture->width < 0 || picture->height < 0) return false;
  const std::uint64_t width = static_cast<std::uint64_t>(picture->width);
  const std::uint64_t height = static_cast<std::uint64_t>(picture->height);
  if (width > 0 && height > 0 && picture->pixels == nullptr) return false;
  const std::uint64_t rowBytes = 3 * width + width % 4;
  // The size field has 32 bits: a picture whose file would not fit is refused, not wrapped.
  const std::uint64_t fileSize = kHeaderBytes + height * rowBytes;
  if (fileSize > UINT32_MAX) return false;

  std::uint8_t header[kHeaderBytes] = {};
  header[0] = 'B';
  header[1] = 'M';
  putU32(header + 2, static_cast<std::uint32_t>(fileSize));
  putU32(header + 10, kHeaderBytes);
  putU32(header + 14, 40);
  putU32(header + 18, static_cast<std::uint32_t>(picture->width));
  putU32(header + 22, static_cast<std::uint32_t>(picture->height));
  putU16(header + 26, 1);
  putU16(header + 28, 24);
  if (std::fwrite(header, 1, kHeaderBytes, file) != kHeaderBytes) return false;

  std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes), 0);  // padding stays 0
  for (std::uint64_t y = height; y-- > 0;) {
    const std::uint8_t* in = picture->pixels + y * width * 4;
    for (std::uint64_t x = 0; x < width; ++x, in += 4) {
      row[3 * x] = in[0];
      row[3 * x + 1] = in[1];
      row[3 * x + 2] = in[2];
    }
    if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) return false;
  }
  return true;
}
