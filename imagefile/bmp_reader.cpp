// The BMP reader: Windows and OS/2 headers; palette pictures of 1, 4 and 8 bits, direct colour
// of 16, 24 and 32 bits, the two run-length encodings and bit-field masks.
//
// The file, little-endian, read strictly forwards (the pixel data offset only sizes the
// palette; the reader never seeks):
//   file header  14 bytes  signature (2, not examined), file size (4), reserved (2 + 2),
//                          pixel data offset (4, unsigned)
//   info header  size (4): 40  width i32, height i32, planes u16, bit count u16,
//                              compression u32, then five u32 read and ignored
//                          12  width u16, height u16, planes u16, bit count u16 (no compression)
//   palette      1, 4, 8 bits: up to 2^bits entries of 4 bytes (blue, green, red, x) or 3 bytes
//   masks        compression 3: red, green, blue, u32 each
//   pixel rows   bottom row first, each padded to a multiple of 4 bytes
//
// Sections: header, palette, uncompressed rows, run-length streams, bit-field rows, readBmp.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/checked_size.h"
#include "imagefile/byte_cursor.h"
#include "imagefile/codecs.h"
#include "imagefile/pixel_image.h"

namespace {

constexpr std::uint32_t kWindowsHeaderSize = 40;
constexpr std::uint32_t kOs2HeaderSize = 12;
constexpr std::uint32_t kFileHeaderSize = 14;

constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kRunLength8 = 1;
constexpr std::uint32_t kRunLength4 = 2;
constexpr std::uint32_t kBitFields = 3;  // 4 and above: a black picture of the header's size

// [SECTION] header

struct BmpHeader {
  std::uint32_t pixelDataOffset = 0;
  std::uint32_t headerEnd = 0;  // 14 + info header size
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint16_t bitCount = 0;
  std::uint32_t compression = kUncompressed;
};

bool readHeader(ByteCursor& in, BmpHeader& header) {
  std::uint32_t infoSize;
  if (!in.skip(10) || !in.readU32(header.pixelDataOffset) || !in.readU32(infoSize)) return false;
  std::uint16_t planes;
  if (infoSize == kWindowsHeaderSize) {
    std::int32_t width, height;
    if (!in.readI32(width) || !in.readI32(height) || !in.readU16(planes) || !in.readU16(header.bitCount) ||
        !in.readU32(header.compression) || !in.skip(20))
      return false;
    header.width = width;
    header.height = height;
  } else if (infoSize == kOs2HeaderSize) {
    std::uint16_t width, height;
    if (!in.readU16(width) || !in.readU16(height) || !in.readU16(planes) || !in.readU16(header.bitCount)) return false;
    header.width = width;
    header.height = height;
    header.compression = kUncompressed;
  } else {
    return false;
  }
  header.headerEnd = kFileHeaderSize + infoSize;
  return true;
}

bool isPaletteDepth(std::uint16_t bits) { return bits == 1 || bits == 4 || bits == 8; }
bool isDirectDepth(std::uint16_t bits) { return bits == 16 || bits == 24 || bits == 32; }

// [SECTION] palette

// Fills the zeroed table of `entries` 4-byte entries as the pixel data offset says: 4-byte
// entries when the offset leaves exactly room for them, else 3-byte entries when it leaves
// exactly room for those, else as many 4-byte entries as fit before the offset. Entries the
// file does not supply stay black. Entries beyond the table are read and dropped, so the
// pixels start where the offset puts them; an offset before the header end supplies none.
bool readPalette(ByteCursor& in, const BmpHeader& header, std::uint8_t* palette, std::uint32_t entries) {
  const std::uint64_t offset = header.pixelDataOffset;
  const std::uint64_t end = header.headerEnd;
  if (offset == end + 4ull * entries) return in.readBytes(palette, 4ull * entries);
  if (offset == end + 3ull * entries) {
    for (std::uint32_t i = 0; i < entries; ++i)
      if (!in.readBytes(palette + 4 * i, 3)) return false;
    return true;
  }
  const std::uint64_t listed = offset > end ? (offset - end) / 4 : 0;
  const std::uint64_t kept = listed < entries ? listed : entries;
  return in.readBytes(palette, 4 * kept) && in.skip(4 * (listed - kept));
}

// [SECTION] uncompressed rows

// Bytes of one stored row of `width` pixels of `bits` bits, padding included.
std::uint64_t paddedRowBytes(std::int64_t width, std::uint32_t bits) {
  const std::uint64_t bytes = (static_cast<std::uint64_t>(width) * bits + 7) / 8;
  return (bytes + 3) / 4 * 4;
}

std::uint8_t* pixelAt(const PixelImage& picture, std::int64_t column, std::int64_t row) {
  return picture.pixels + (static_cast<std::size_t>(row) * picture.width + column) * 4;
}

bool readUncompressed(ByteCursor& in, std::uint16_t bits, const std::uint8_t* palette, PixelImage& picture) {
  const std::int64_t width = picture.width;
  const std::uint64_t dataBytes = (static_cast<std::uint64_t>(width) * bits + 7) / 8;
  const std::uint64_t padding = paddedRowBytes(width, bits) - dataBytes;
  for (std::int64_t row = picture.height - 1; row >= 0; --row) {
    std::uint8_t* out = pixelAt(picture, 0, row);
    if (palette != nullptr) {
      const int perByte = 8 / bits;
      const unsigned indexMask = (1u << bits) - 1;
      std::uint8_t byte = 0;
      for (std::int64_t x = 0; x < width; ++x, out += 4) {
        const int slot = static_cast<int>(x % perByte);
        if (slot == 0 && !in.readU8(byte)) return false;
        const unsigned index = (byte >> ((perByte - 1 - slot) * bits)) & indexMask;
        std::memcpy(out, palette + 4 * index, 4);
      }
    } else if (bits == 16) {
      for (std::int64_t x = 0; x < width; ++x, out += 4) {
        std::uint16_t v;
        if (!in.readU16(v)) return false;
        out[0] = static_cast<std::uint8_t>((v & 0x1F) << 3);
        out[1] = static_cast<std::uint8_t>(((v >> 5) & 0x1F) << 3);
        out[2] = static_cast<std::uint8_t>(((v >> 10) & 0x1F) << 3);
      }
    } else {
      const std::size_t bytesPerPixel = bits / 8;  // 3 or 4; byte 3 stays 0 for 24 bits
      for (std::int64_t x = 0; x < width; ++x, out += 4)
        if (!in.readBytes(out, bytesPerPixel)) return false;
    }
    if (!in.skip(padding)) return false;
  }
  return true;
}

// [SECTION] run-length streams

// Where the next pixel goes. `row` counts up from the bottom row. A stream may run past the
// top row (too many rows, or moves beyond it); from then on its pixels are dropped, while the
// stream is still read to its end-of-picture escape.
class RunCursor {
 public:
  RunCursor(PixelImage& picture, const std::uint8_t* palette) : picture_(picture), palette_(palette) {}

  // Past the top row: no pixel of the stream lands any more.
  bool full() const { return row_ >= picture_.height; }

  void emit(unsigned index) {
    if (full()) return;
    std::memcpy(pixelAt(picture_, column_, picture_.height - 1 - row_), palette_ + 4 * index, 4);
    if (++column_ == picture_.width) goUp(1, 0);
  }
  void endOfLine() {
    if (column_ != 0) goUp(1, 0);
  }
  void move(unsigned dx, unsigned dy) {
    if (full()) return;
    const std::int64_t target = column_ + dx;
    goUp(target / picture_.width, target % picture_.width);
    goUp(dy, column_);
  }

 private:
  void goUp(std::int64_t rows, std::int64_t column) {
    column_ = column;
    row_ = row_ + rows < picture_.height ? row_ + rows : picture_.height;
  }

  PixelImage& picture_;
  const std::uint8_t* palette_;
  std::int64_t column_ = 0;
  std::int64_t row_ = 0;
};

// Decodes until the end-of-picture escape (true) or the end of the data (false).
bool readRunLength(ByteCursor& in, std::uint16_t bits, const std::uint8_t* palette, PixelImage& picture) {
  RunCursor cursor(picture, palette);
  for (;;) {
    std::uint8_t count, value;
    if (!in.readU8(count) || !in.readU8(value)) return false;
    if (count > 0) {
      // Runs past the top row are only read over: a few bytes each would otherwise cost
      // 255 pixels of work, for nothing.
      for (unsigned i = 0; i < count && !cursor.full(); ++i)
        cursor.emit(bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F));
    } else if (value == 0) {
      cursor.endOfLine();
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      std::uint8_t dx, dy;
      if (!in.readU8(dx) || !in.readU8(dy)) return false;
      cursor.move(dx, dy);
    } else {
      // An absolute run: `value` pixels, stored in whole bytes padded to a 16-bit boundary.
      const unsigned pixels = value;
      const unsigned bytes = bits == 8 ? pixels : (pixels + 1) / 2;
      if (in.remaining() < bytes) return false;
      const std::uint8_t* run = in.here();
      for (unsigned i = 0; i < pixels && !cursor.full(); ++i)
        cursor.emit(bits == 8 ? run[i] : (i % 2 == 0 ? run[i / 2] >> 4 : run[i / 2] & 0x0F));
      if (!in.skip(bytes + bytes % 2)) return false;
    }
  }
}

// [SECTION] bit-field rows

// How one mask's colour is brought to 8 bits: the mask's highest set bit goes to bit 7. A
// mask of zero selects nothing and gives 0.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;  // left when positive, right by the negated value when negative

  explicit Channel(std::uint32_t m) : mask(m) {
    if (mask != 0) shift = 7 - (31 - __builtin_clz(mask));
  }
  std::uint8_t extract(std::uint32_t v) const {
    const std::uint32_t bits = v & mask;
    return static_cast<std::uint8_t>((shift >= 0 ? bits << shift : bits >> -shift) & 0xFF);
  }
};

bool readMasks(ByteCursor& in, std::uint32_t masks[3]) {
  return in.readU32(masks[0]) && in.readU32(masks[1]) && in.readU32(masks[2]);
}

bool readBitFields(ByteCursor& in, std::uint16_t bits, const std::uint32_t masks[3], PixelImage& picture) {
  if (bits < 8) return true;  // nothing is read: every pixel stays black
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
  const std::size_t bytesPerPixel = bits / 8;
  const std::uint64_t padding =
      paddedRowBytes(picture.width, bits) - static_cast<std::uint64_t>(picture.width) * bytesPerPixel;
  for (std::int64_t row = picture.height - 1; row >= 0; --row) {
    std::uint8_t* out = pixelAt(picture, 0, row);
    for (std::int64_t x = 0; x < picture.width; ++x, out += 4) {
      std::uint8_t raw[4] = {0, 0, 0, 0};
      if (!in.readBytes(raw, bytesPerPixel)) return false;
      const std::uint32_t v = raw[0] | (raw[1] << 8) | (raw[2] << 16) | (static_cast<std::uint32_t>(raw[3]) << 24);
      out[0] = blue.extract(v);
      out[1] = green.extract(v);
      out[2] = red.extract(v);
    }
    if (!in.skip(padding)) return false;
  }
  return true;
}

// Bytes of pixel data that the rows of an uncompressed or bit-field picture need.
std::uint64_t rowDataBytes(const BmpHeader& header) {
  if (header.compression == kBitFields && header.bitCount < 8) return 0;
  return paddedRowBytes(header.width, header.bitCount) * static_cast<std::uint64_t>(header.height);
}

}  // namespace

// [SECTION] readBmp

bool readBmp(const std::uint8_t* data, std::size_t size, PixelImage* picture) {
  ByteCursor in(data, size);
  BmpHeader header;
  if (!readHeader(in, header)) return false;
  // Top-down pictures (negative height) and empty ones are refused, as are sizes beyond the cap.
  std::size_t pixelBytes;
  if (header.width <= 0 || header.height <= 0 || !decodedPictureBytes(header.width, header.height, &pixelBytes))
    return false;
  if (!isPaletteDepth(header.bitCount) && !isDirectDepth(header.bitCount)) return false;

  std::uint8_t* palette = nullptr;
  if (isPaletteDepth(header.bitCount)) {
    const std::uint32_t entries = 1u << header.bitCount;
    palette = static_cast<std::uint8_t*>(hookAllocate(4 * entries));
    if (palette == nullptr) return false;
    std::memset(palette, 0, 4 * entries);
    if (!readPalette(in, header, palette, entries)) {
      hookRelease(palette);
      return false;
    }
  }

  const std::uint32_t compression = header.compression;
  bool ok =
      (compression != kRunLength8 || header.bitCount == 8) && (compression != kRunLength4 || header.bitCount == 4);
  std::uint32_t masks[3] = {0, 0, 0};
  if (ok && compression == kBitFields) ok = readMasks(in, masks);
  // Refused before allocating: rows that cannot all be in the file would fail anyway.
  if (ok && (compression == kUncompressed || compression == kBitFields)) ok = rowDataBytes(header) <= in.remaining();

  PixelImage* decoded =
      ok ? newPicture(static_cast<std::int32_t>(header.width), static_cast<std::int32_t>(header.height)) : nullptr;
  if (decoded != nullptr) {
    if (compression == kUncompressed) ok = readUncompressed(in, header.bitCount, palette, *decoded);
    else if (compression == kRunLength8 || compression == kRunLength4)
      ok = readRunLength(in, header.bitCount, palette, *decoded);
    else if (compression == kBitFields) ok = readBitFields(in, header.bitCount, masks, *decoded);
  } else {
    ok = false;
  }
  hookRelease(palette);
  if (!ok) {
    freePicture(decoded);
    return false;
  }
  *picture = *decoded;
  hookRelease(decoded);
  return true;
}
