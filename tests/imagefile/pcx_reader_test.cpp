// PCX reader: headers and run-length data built byte by byte in the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imagefile/codecs.h"
#include "tests/imagefile/reader_fixture.h"
#include "tests/support/counting_allocator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Sixteen distinct header palette entries: entry i is red 16i, green 255 - i, blue i + 1.
Bytes headerPalette() {
  Bytes p;
  for (int i = 0; i < 16; ++i) {
    p.push_back(static_cast<std::uint8_t>(16 * i));
    p.push_back(static_cast<std::uint8_t>(255 - i));
    p.push_back(static_cast<std::uint8_t>(i + 1));
  }
  return p;
}

struct PcxFile {
  int version = 5;
  int bitsPerPixel = 8;
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  Bytes palette = headerPalette();
  int planes = 1;
  int bytesPerLine = 0;
  Bytes data;  // run-length data and whatever follows it

  Bytes build() const {
    Bytes b(128 + data.size(), 0);
    b[0] = 10;
    b[1] = static_cast<std::uint8_t>(version);
    b[2] = 1;
    b[3] = static_cast<std::uint8_t>(bitsPerPixel);
    auto put = [&b](int at, int v) {
      b[at] = static_cast<std::uint8_t>(v);
      b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put(4, xMin), put(6, yMin), put(8, xMax), put(10, yMax);
    std::copy(palette.begin(), palette.end(), b.begin() + 16);
    b[65] = static_cast<std::uint8_t>(planes);
    put(66, bytesPerLine);
    std::copy(data.begin(), data.end(), b.begin() + 128);
    return b;
  }
};

// Raw bytes as run-length data with no runs: bytes with both top bits set go as runs of one.
Bytes literal(const Bytes& raw) {
  Bytes out;
  for (std::uint8_t v : raw) {
    if ((v & 0xC0) == 0xC0) out.push_back(0xC1);
    out.push_back(v);
  }
  return out;
}

Bytes append(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Blue, green, red of header palette entry i (black from 16 on).
std::vector<int> entry(int i) {
  if (i >= 16) return {0, 0, 0};
  return {i + 1, 255 - i, 16 * i};
}

std::vector<int> fromEntries(const std::vector<int>& indices) {
  std::vector<int> out;
  for (int i : indices) {
    const std::vector<int> c = entry(i);
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

std::vector<int> colours(const PixelImage& picture) {
  std::vector<int> out;
  for (std::size_t i = 0; i < std::size_t(picture.width) * picture.height; ++i)
    for (int c = 0; c < 3; ++c) out.push_back(picture.pixels[i * 4 + c]);
  return out;
}

using PcxReader = OneReaderTest<readPcx>;

TEST_F(PcxReader, SixteenColoursFromOneBitInFourPlanes) {
  // 8 x 2, one byte per plane and row. Row 0 plane k holds bit pattern planeBits[k].
  PcxFile pcx;
  pcx.bitsPerPixel = 1, pcx.planes = 4, pcx.bytesPerLine = 1;
  pcx.xMax = 7, pcx.yMax = 1;
  pcx.data = literal({0b10101010, 0b11001100, 0b11110000, 0b11111111,    // row 0
                      0b00000001, 0b00000000, 0b00000000, 0b10000000});  // row 1
  ASSERT_TRUE(read(pcx.build()));
  EXPECT_EQ(picture.width, 8);
  EXPECT_EQ(picture.height, 2);
  // Row 0: plane 0 + 2 x plane 1 + 4 x plane 2 + 8 x plane 3, column by column.
  EXPECT_EQ(colours(picture), fromEntries({15, 14, 13, 12, 11, 10, 9, 8, 8, 0, 0, 0, 0, 0, 0, 1}));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(picture.pixels[i * 4 + 3], 0);
}

TEST_F(PcxReader, TwoAndFourBitPixelsTakeTheHighBitsFirst) {
  PcxFile pcx;
  pcx.bitsPerPixel = 2, pcx.bytesPerLine = 1, pcx.xMax = 3;
  pcx.data = literal({0b00011011});
  ASSERT_TRUE(read(pcx.build()));
  EXPECT_EQ(colours(picture), fromEntries({0, 1, 2, 3}));

  pcx.bitsPerPixel = 4, pcx.bytesPerLine = 2, pcx.xMax = 3;
  pcx.data = literal({0x5A, 0xF0});
  ASSERT_TRUE(read(pcx.build()));
  EXPECT_EQ(colours(picture), fromEntries({5, 10, 15, 0}));
}

TEST_F(PcxReader, TwoHundredFiftySixColoursFromTheEndPalette) {
  Bytes endPalette;
  for (int i = 0; i < 256; ++i) {
    endPalette.push_back(static_cast<std::uint8_t>(i));
    endPalette.push_back(static_cast<std::uint8_t>(i ^ 0x55));
    endPalette.push_back(static_cast<std::uint8_t>(255 - i));
  }
  PcxFile pcx;
  pcx.bytesPerLine = 4, pcx.xMax = 2, pcx.yMax = 1;  // one padding column a row
  // Row 0: 200, 200, 7, pad; row 1: 12, 255, 0, pad. The trailing run is longer than the
  // buffer needs: expansion stops inside it and the marker follows its value byte.
  pcx.data = append(append(Bytes{0xC2, 200}, literal({7, 99, 12, 255, 0})), {0xC5, 1});
  pcx.data.push_back(12);
  pcx.data = append(pcx.data, endPalette);
  ASSERT_TRUE(read(pcx.build()));
  EXPECT_EQ(picture.width, 3);
  EXPECT_EQ(picture.height, 2);
  std::vector<int> expected;
  for (int i : {200, 200, 7, 12, 255, 0}) {
    expected.push_back(255 - i);  // blue
    expected.push_back(i ^ 0x55);
    expected.push_back(i);
  }
  EXPECT_EQ(colours(picture), expected);
}

TEST_F(PcxReader, TwentyFourBitFromThreePlanes) {
  PcxFile pcx;
  pcx.planes = 3, pcx.bytesPerLine = 2, pcx.xMax = 1, pcx.yMax = 1;
  // Per row: red plane, green plane, blue plane. A run crosses from row 0 into row 1.
  pcx.data = append(literal({10, 11, 20, 21, 30}), Bytes{0xC2, 31});
  pcx.data = append(pcx.data, literal({41, 50, 51, 60, 61}));
  ASSERT_TRUE(read(pcx.build()));
  EXPECT_EQ(colours(picture), (std::vector<int>{30, 20, 10, 31, 21, 11, 60, 50, 31, 61, 51, 41}));
}

TEST_F(PcxReader, RunsRepeatWholeBytes) {
  // 0xC3 0x80 in a 1-bit file: 24 samples, 1 then seven 0s, three times. 0xC0 gives nothing
  // and swallows the byte after it.
  PcxFile pcx;
  pcx.bitsPerPixel = 1, pcx.bytesPerLine = 4, pcx.xMax = 31;
  pcx.data = {0xC0, 0xFF, 0xC3, 0x80, 0x0F};
  ASSERT_TRUE(read(pcx.build()));
  std::vector<int> indices;
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 8; ++i) indices.push_back(i == 0 ? 1 : 0);
  for (int i = 0; i < 8; ++i) indices.push_back(i < 4 ? 0 : 1);
  EXPECT_EQ(colours(picture), fromEntries(indices));
}

TEST_F(PcxReader, SizeComesFromTheWindowAndPaddingIsPassedOver) {
  PcxFile pcx;
  pcx.xMin = 10, pcx.xMax = 19, pcx.yMin = 300, pcx.yMax = 301;
  pcx.bitsPerPixel = 4, pcx.bytesPerLine = 6;  // 12 samples a row for 10 pixels
  Bytes raw;
  for (int i = 0; i < 12; ++i) raw.push_back(static_cast<std::uint8_t>((i % 16) << 4 | 15));
  pcx.data = literal(raw);
  ASSERT_TRUE(read(pcx.build()));
  EXPECT_EQ(picture.width, 10);
  EXPECT_EQ(picture.height, 2);
  std::vector<int> row;
  for (int i = 0; i < 12; ++i) row.push_back(i % 16), row.push_back(15);
  std::vector<int> indices(row.begin(), row.begin() + 10);
  indices.insert(indices.end(), row.begin() + 12, row.begin() + 22);
  EXPECT_EQ(colours(picture), fromEntries(indices));
}

TEST_F(PcxReader, IndicesPastTheHeaderPaletteAreBlackAndPlanesBeyondEightBitsAddNothing) {
  // 4 bits in 3 planes: planes 0 and 1 make the index, plane 2 would be shifted past 8 bits.
  PcxFile pcx;
  pcx.bitsPerPixel = 4, pcx.planes = 3, pcx.bytesPerLine = 1, pcx.xMax = 1;
  // Indices 3 + 16 x 0 = 3 and 15 + 16 x 0 = 15; plane 2's 0xF never counts.
  pcx.data = literal({0x3F, 0x10, 0xFF});
  ASSERT_TRUE(read(pcx.build()));
  EXPECT_EQ(colours(picture), fromEntries({19, 15}));

  // 1 bit in 12 planes: only the first 8 planes reach the index.
  pcx.bitsPerPixel = 1, pcx.planes = 12, pcx.xMax = 7;
  pcx.data = literal(Bytes(12, 0xFF));
  ASSERT_TRUE(read(pcx.build()));
  EXPECT_EQ(colours(picture), std::vector<int>(8 * 3, 0));  // index 255
}

TEST_F(PcxReader, EightBitPicturesWithoutAConversionLoadBlack) {
  struct Case {
    const char* name;
    int version;
    int planes;
    Bytes tail;  // after the image data
  };
  const Case cases[] = {
      {"version 3 with an end palette", 3, 1, append(Bytes{12}, Bytes(768, 200))},
      {"end palette cut short", 5, 1, append(Bytes{12}, Bytes(767, 200))},
      {"no marker, one plane", 5, 1, {}},
      {"no marker, four planes", 5, 4, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PcxFile pcx;
    pcx.version = c.version, pcx.planes = c.planes, pcx.bytesPerLine = 2, pcx.xMax = 1;
    pcx.data = append(Bytes{static_cast<std::uint8_t>(0xC0 | 2 * c.planes), 9}, c.tail);
    ASSERT_TRUE(read(pcx.build()));
    EXPECT_EQ(colours(picture), std::vector<int>(6, 0));
  }
}

TEST_F(PcxReader, RefusesHeadersItCannotUse) {
  PcxFile good;
  good.bitsPerPixel = 1, good.bytesPerLine = 1, good.xMax = 7;
  good.data = {0x55};
  ASSERT_TRUE(read(good.build()));

  struct Case {
    const char* name;
    void (*change)(PcxFile&);
  };
  const Case cases[] = {
      {"0 bits", [](PcxFile& p) { p.bitsPerPixel = 0; }},
      {"3 bits", [](PcxFile& p) { p.bitsPerPixel = 3; }},
      {"16 bits", [](PcxFile& p) { p.bitsPerPixel = 16; }},
      {"Xmax below Xmin", [](PcxFile& p) { p.xMin = 8, p.xMax = 7; }},
      {"Ymax below Ymin", [](PcxFile& p) { p.yMin = 1, p.yMax = 0; }},
      {"line too short", [](PcxFile& p) { p.xMax = 8; }},
      {"no bytes per line", [](PcxFile& p) { p.bytesPerLine = 0; }},
  };
  for (const Case& c : cases) {
    PcxFile pcx = good;
    c.change(pcx);
    EXPECT_FALSE(read(pcx.build())) << c.name;
  }
  const Bytes file = good.build();
  EXPECT_FALSE(read(Bytes(file.begin(), file.begin() + 127)));
  EXPECT_FALSE(read(Bytes{}));
}

TEST_F(PcxReader, DataThatEndsEarlyFails) {
  PcxFile pcx;
  pcx.planes = 3, pcx.bytesPerLine = 3, pcx.xMax = 2, pcx.yMax = 2;  // 27 samples
  pcx.data = append(literal({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), Bytes{0xC8, 0xEE});
  pcx.data = append(pcx.data, literal({11, 12, 13, 14, 15, 16, 17, 18, 19}));
  ASSERT_TRUE(read(pcx.build()));
  const Bytes file = pcx.build();
  for (std::size_t n = 128; n < file.size(); ++n)
    EXPECT_FALSE(read(Bytes(file.begin(), file.begin() + n))) << "cut at " << n;
  // A run byte whose value byte is missing, with the buffer still unfilled.
  pcx.data = append(literal(Bytes(26, 1)), Bytes{0xC1});
  EXPECT_FALSE(read(pcx.build()));
}

TEST_F(PcxReader, HugeClaimsWithLittleDataAllocateNothing) {
  PcxFile pcx;
  pcx.xMax = 65535, pcx.yMax = 65535, pcx.planes = 255, pcx.bytesPerLine = 65535;
  pcx.data = {0xFF, 0x00, 0xFF, 0x00};
  EXPECT_FALSE(read(pcx.build()));
  EXPECT_EQ(CountingAllocator::allocations, 0);
}

TEST_F(PcxReader, AllocationFailuresReleaseEverything) {
  PcxFile pcx;
  pcx.bitsPerPixel = 2, pcx.bytesPerLine = 1, pcx.xMax = 3, pcx.yMax = 1;
  pcx.data = literal({0x1B, 0xE4});
  expectFailedAllocationsReleaseEverything(pcx.build(), {0L, 1L});  // the sample buffer, then the pixel array
}

TEST_F(PcxReader, LoadsThroughTheCodecTable) {
  PcxFile pcx;
  pcx.bitsPerPixel = 2, pcx.bytesPerLine = 1, pcx.xMax = 3;
  pcx.data = literal({0b11100100});
  PixelImage* loaded = loadedAs(pcx.build(), "scan.PCX");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(colours(*loaded), fromEntries({3, 2, 1, 0}));
  freePicture(loaded);
}

// Mutated headers and data: whatever loads has the header's size, and nothing is touched
// outside the buffers (the sanitizer build checks).
TEST_F(PcxReader, MutatedFilesLoadOrFailCleanly) {
  PcxFile pcx;
  pcx.bitsPerPixel = 1, pcx.planes = 4, pcx.bytesPerLine = 2, pcx.xMax = 15, pcx.yMax = 5;
  Bytes raw;
  for (int i = 0; i < 48; ++i) raw.push_back(static_cast<std::uint8_t>(i * 37));
  pcx.data = append(literal(raw), append(Bytes{12}, Bytes(768, 3)));
  const Bytes good = pcx.build();
  const int fields[] = {1, 3, 4, 5, 6, 8, 9, 10, 65, 66, 67};
  MutationDraws draw(7);
  for (int round = 0; round < 400; ++round) {
    Bytes file = good;
    for (int flips = 1 + draw() % 4; flips > 0; --flips) {
      const std::size_t at = draw() % 2 ? fields[draw() % 11] : 128 + draw() % (file.size() - 128);
      file[at] = static_cast<std::uint8_t>(draw());
    }
    if (round % 4 == 0) file.resize(128 + draw() % (file.size() - 128));
    if (read(file)) {
      EXPECT_EQ(picture.width, (file[8] | file[9] << 8) - (file[4] | file[5] << 8) + 1);
      EXPECT_EQ(picture.height, (file[10] | file[11] << 8) - (file[6] | file[7] << 8) + 1);
    }
  }
}

// PCX headers with no planes: the colour index of a picture of fewer than 8 bits is the sum
// over no planes, so every pixel takes header palette entry 0; the file still loads.
// A 128-byte header of the given depth, version, size and planes; header palette entry i is
// red 10 + i, green 20 + i, blue 30 + i.
Bytes header(int bits, int version, int width, int height, int planes, int bytesPerLine) {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = static_cast<std::uint8_t>(version);
  b[2] = 1;
  b[3] = static_cast<std::uint8_t>(bits);
  b[8] = static_cast<std::uint8_t>(width - 1);
  b[10] = static_cast<std::uint8_t>(height - 1);
  for (int i = 0; i < 16; ++i) {
    b[16 + 3 * i] = static_cast<std::uint8_t>(10 + i);
    b[17 + 3 * i] = static_cast<std::uint8_t>(20 + i);
    b[18 + 3 * i] = static_cast<std::uint8_t>(30 + i);
  }
  b[65] = static_cast<std::uint8_t>(planes);
  b[66] = static_cast<std::uint8_t>(bytesPerLine);
  return b;
}

TEST(PcxPlanes, NoPlanesGiveHeaderPaletteEntryZeroOrBlack) {
  struct Case {
    const char* name;
    Bytes file;
    std::uint8_t blue, green, red;
  };
  Bytes endPalette = header(8, 5, 3, 2, 0, 3);
  endPalette.push_back(12);
  endPalette.insert(endPalette.end(), 768, 200);
  const Case cases[] = {
      {"1 bit, no data", header(1, 5, 8, 2, 0, 1), 30, 20, 10},
      {"4 bits, trailing bytes unread",
       [] {
         Bytes f = header(4, 0, 5, 3, 0, 3);
         f.insert(f.end(), {0xC5, 0x77, 0x12});
         return f;
       }(),
       30, 20, 10},
      // 8 bits: no plane 0 to take an index from, so nothing colours the pixels.
      {"8 bits with an end palette", endPalette, 0, 0, 0},
      {"8 bits without a marker", header(8, 5, 3, 2, 0, 3), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingAllocator::install();
    PixelImage picture;
    ASSERT_TRUE(readPcx(c.file.data(), c.file.size(), &picture));
    ASSERT_NE(picture.pixels, nullptr);
    for (int i = 0; i < picture.width * picture.height; ++i) {
      EXPECT_EQ(picture.pixels[4 * i], c.blue) << i;
      EXPECT_EQ(picture.pixels[4 * i + 1], c.green) << i;
      EXPECT_EQ(picture.pixels[4 * i + 2], c.red) << i;
    }
    hookRelease(picture.pixels);
    EXPECT_EQ(CountingAllocator::live, 0);
  }
}

}  // namespace
