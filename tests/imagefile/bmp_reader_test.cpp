// readBmp: every variant decoded to exact pixels, and broken or hostile files refused with
// nothing left allocated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/imagefile/bmp_fixture.h"

namespace {

// Palette entries as the file stores them: blue, green, red, fourth byte.
Bytes paletteOf(unsigned entries, std::uint32_t (*colour)(unsigned)) {
  Bytes b;
  for (unsigned i = 0; i < entries; ++i) putU32(b, colour(i));
  return b;
}

std::uint32_t grey(unsigned i) { return bgr(i & 0xFF, i & 0xFF, i & 0xFF); }
std::uint32_t grey17(unsigned i) { return grey(i * 17); }
std::uint32_t ramp(unsigned i) { return bgr((255 - i) & 0xFF, (16 * i) & 0xFF, i & 0xFF); }

// ---------------------------------------------------------------------------------------
// Valid files, each with the exact picture it must give.

struct Fixture {
  std::string name;
  Bytes file;
  std::int32_t width, height;
  std::vector<std::uint32_t> pixels;  // top row first
};

Fixture oneBit() {
  Bytes f = bmpWindowsHeader(3, 2, 1, 0, 54 + 8);
  putU32(f, bgr(30, 20, 10));
  putU32(f, 0x55000000 | bgr(220, 210, 200));  // its fourth byte travels with the entry
  append(f, {0xBF, 0xEE, 0xEE, 0xEE});         // bottom row 1,0,1; low bits and padding unused
  append(f, {0x40, 0, 0, 0});                  // top row 0,1,0
  const std::uint32_t e0 = bgr(30, 20, 10), e1 = 0x55000000 | bgr(220, 210, 200);
  return {"1 bit", f, 3, 2, {e0, e1, e0, e1, e0, e1}};
}

Fixture fourBit() {
  Bytes f = bmpWindowsHeader(3, 2, 4, 0, 54 + 64);
  append(f, paletteOf(16, ramp));
  append(f, {0x12, 0x3F, 0, 0});  // bottom: 1, 2, 3
  append(f, {0xF0, 0xA0, 0, 0});  // top: 15, 0, 10
  return {"4 bits", f, 3, 2, {ramp(15), ramp(0), ramp(10), ramp(1), ramp(2), ramp(3)}};
}

Fixture eightBit() {
  Bytes f = bmpWindowsHeader(2, 2, 8, 0, 54 + 1024);
  append(f, paletteOf(256, ramp));
  append(f, {0, 255, 0, 0});
  append(f, {7, 128, 0, 0});
  return {"8 bits", f, 2, 2, {ramp(7), ramp(128), ramp(0), ramp(255)}};
}

Fixture sixteenBit() {
  Bytes f = bmpWindowsHeader(3, 1, 16, 0, 54);
  putU16(f, 0x7FFF);
  putU16(f, 0x8000);  // the top bit is ignored
  putU16(f, (1 << 10) | (2 << 5) | 3);
  append(f, {0, 0});
  return {"16 bits", f, 3, 1, {bgr(248, 248, 248), 0, bgr(8, 16, 24)}};
}

Fixture twentyFourBit() {
  Bytes f = bmpWindowsHeader(3, 2, 24, 0, 54);
  append(f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE});  // bottom row, 3 padding bytes
  append(f, {11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0});  // top row
  return {"24 bits",
          f,
          3,
          2,
          {bgr(13, 12, 11), bgr(16, 15, 14), bgr(19, 18, 17), bgr(3, 2, 1), bgr(6, 5, 4), bgr(9, 8, 7)}};
}

Fixture thirtyTwoBit() {
  Bytes f = bmpWindowsHeader(1, 2, 32, 0, 54);
  append(f, {1, 2, 3, 4});  // bottom; all four bytes are copied
  append(f, {5, 6, 7, 8});
  return {"32 bits", f, 1, 2, {0x08070605, 0x04030201}};
}

Fixture os2ThreeBytePalette() {
  Bytes f = bmpOs2Header(2, 1, 8, 26 + 768);
  for (unsigned i = 0; i < 256; ++i) append(f, {i, (2 * i) & 0xFF, 255 - i});
  append(f, {1, 200, 0, 0});
  return {"OS/2 8 bits, 3-byte palette", f, 2, 1, {bgr(254, 2, 1), bgr(55, 144, 200)}};
}

Fixture os2TwentyFourBit() {
  Bytes f = bmpOs2Header(2, 1, 24, 26);
  append(f, {1, 2, 3, 4, 5, 6, 0, 0});
  return {"OS/2 24 bits", f, 2, 1, {bgr(3, 2, 1), bgr(6, 5, 4)}};
}

Fixture sixteenColourEightBit() {
  Bytes f = bmpWindowsHeader(2, 1, 8, 0, 54 + 64);
  append(f, paletteOf(16, ramp));
  append(f, {3, 15, 0, 0});
  return {"8 bits listing 16 colours", f, 2, 1, {ramp(3), ramp(15)}};
}

Fixture notBmSignature() {
  Fixture x = twentyFourBit();
  x.file[0] = 'X';
  x.file[1] = 'Y';
  x.name = "signature not examined";
  return x;
}

Fixture paletteOffsetListsMore() {
  // The offset leaves room for four entries; the table holds two. The extra two are passed
  // over, and the rows start at the offset.
  Bytes f = bmpWindowsHeader(2, 1, 1, 0, 54 + 16);
  putU32(f, bgr(1, 2, 3));
  putU32(f, bgr(4, 5, 6));
  putU32(f, 0xFFFFFFFF);
  putU32(f, 0xFFFFFFFF);
  append(f, {0x40, 0, 0, 0});
  return {"offset lists more entries than the table", f, 2, 1, {bgr(1, 2, 3), bgr(4, 5, 6)}};
}

Fixture runLength8() {
  Bytes f = bmpWindowsHeader(4, 3, 8, 1, 54 + 1024);
  append(f, paletteOf(256, grey));
  append(f, {3, 5});              // bottom row: 5 5 5
  append(f, {0, 0});              // end of line
  append(f, {0, 3, 7, 8, 9, 0});  // absolute run of 3, padded to an even count
  append(f, {0, 2, 2, 0});        // move 2 right: past the row's end, to row 2 column 1
  append(f, {2, 10});             // 10 10
  append(f, {0, 1});              // end of picture
  return {"run-length 8 bits",
          f,
          4,
          3,
          {0, grey(10), grey(10), 0, grey(7), grey(8), grey(9), 0, grey(5), grey(5), grey(5), 0}};
}

Fixture runLength8Wraps() {
  // A full row moves the cursor to the row above, so the end of line that follows does
  // nothing; a run longer than the row goes on in the row above.
  Bytes f = bmpWindowsHeader(2, 3, 8, 1, 54 + 1024);
  append(f, paletteOf(256, grey));
  append(f, {2, 4, 0, 0, 3, 6, 0, 1});
  return {"run-length 8 bits wraps", f, 2, 3, {grey(6), 0, grey(6), grey(6), grey(4), grey(4)}};
}

Fixture runLength8MovesUp() {
  Bytes f = bmpWindowsHeader(3, 3, 8, 1, 54 + 1024);
  append(f, paletteOf(256, grey));
  append(f, {0, 2, 1, 2, 1, 9, 0, 1});  // move 1 right and 2 up, then one pixel
  return {"run-length 8 bits moves up", f, 3, 3, {0, grey(9), 0, 0, 0, 0, 0, 0, 0}};
}

Fixture runLength8PastTheTop() {
  // Pixels and moves beyond the top row are dropped; the stream is still read to its end.
  Bytes f = bmpWindowsHeader(2, 1, 8, 1, 54 + 1024);
  append(f, paletteOf(256, grey));
  append(f, {4, 3});
  append(f, {0, 2, 0, 5});
  append(f, {1, 7});
  append(f, {0, 5, 1, 2, 3, 4, 5, 0});
  append(f, {0, 0, 0, 1});
  return {"run-length 8 bits past the top", f, 2, 1, {grey(3), grey(3)}};
}

Fixture runLength4() {
  Bytes f = bmpWindowsHeader(5, 2, 4, 2, 54 + 64);
  append(f, paletteOf(16, grey17));
  append(f, {0, 5, 0xAB, 0xCD, 0xE0, 0});  // absolute 5: three bytes and one padding byte
  append(f, {0, 4, 0x12, 0x34});           // absolute 4: two bytes, no padding
  append(f, {1, 0x56});                    // one pixel: the high half
  append(f, {0, 1});
  std::vector<std::uint32_t> px;
  for (unsigned i : {1, 2, 3, 4, 5, 10, 11, 12, 13, 14}) px.push_back(grey17(i));
  return {"run-length 4 bits", f, 5, 2, px};
}

Fixture runLength4Alternates() {
  Bytes f = bmpWindowsHeader(6, 3, 4, 2, 54 + 64);
  append(f, paletteOf(16, grey17));
  append(f, {6, 0x56});                    // 5 6 5 6 5 6
  append(f, {0, 3, 0x78, 0x90});           // absolute 3: two bytes, no padding
  append(f, {3, 0xAB});                    // A B A
  append(f, {0, 6, 0x12, 0x34, 0x56, 0});  // absolute 6: three bytes and one padding byte
  append(f, {0, 1});
  std::vector<std::uint32_t> px;
  for (unsigned i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 10, 5, 6, 5, 6, 5, 6}) px.push_back(grey17(i));
  return {"run-length 4 bits alternates", f, 6, 3, px};
}

Fixture bitFields565() {
  Bytes f = bmpWindowsHeader(3, 1, 16, 3, 54 + 12);
  putU32(f, 0xF800);
  putU32(f, 0x07E0);
  putU32(f, 0x001F);
  putU16(f, 0xFFFF);
  putU16(f, 0x0821);
  putU16(f, 0x07E0);
  append(f, {0, 0});
  // Shifts -8, -3 and 3: red and blue keep 5 bits, green 6.
  return {"bit fields 5-6-5", f, 3, 1, {bgr(0xF8, 0xFC, 0xF8), bgr(8, 4, 8), bgr(0, 0xFC, 0)}};
}

Fixture bitFields32() {
  Bytes f = bmpWindowsHeader(1, 1, 32, 3, 54 + 12);
  putU32(f, 0x00FF0000);
  putU32(f, 0x0000FF00);
  putU32(f, 0x000000FF);
  putU32(f, 0xAA112233);
  return {"bit fields 32 bits", f, 1, 1, {bgr(0x11, 0x22, 0x33)}};  // byte 3 stays 0
}

Fixture bitFields24OddMasks() {
  Bytes f = bmpWindowsHeader(1, 1, 24, 3, 54 + 12);
  putU32(f, 0x000001);  // shift 7: bit 0 becomes 0x80
  putU32(f, 0xFFFF00);  // shift -16: the top byte
  putU32(f, 0x0000F0);  // shift 0
  append(f, {0x35, 0x12, 0x9C, 0});
  return {"bit fields 24 bits", f, 1, 1, {bgr(0x80, 0x9C, 0x30)}};
}

Fixture bitFieldsBelowEightBits() {
  // Palette and masks are read, then nothing: every pixel black.
  Bytes f = bmpWindowsHeader(3, 2, 1, 3, 54 + 8);
  putU32(f, bgr(255, 255, 255));
  putU32(f, bgr(255, 255, 255));
  putU32(f, 0xFF0000);
  putU32(f, 0xFF00);
  putU32(f, 0xFF);
  return {"bit fields 1 bit", f, 3, 2, std::vector<std::uint32_t>(6, 0)};
}

Fixture compressionFour() {
  return {"compression 4", bmpWindowsHeader(5, 3, 24, 4, 54), 5, 3, std::vector<std::uint32_t>(15, 0)};
}

Fixture compressionLargeWithPalette() {
  Bytes f = bmpWindowsHeader(2, 2, 8, 0x12345678, 54 + 1024);
  append(f, paletteOf(256, grey));
  return {"compression above 4", f, 2, 2, std::vector<std::uint32_t>(4, 0)};
}

std::vector<Fixture> allFixtures() {
  return {oneBit(),
          fourBit(),
          eightBit(),
          sixteenBit(),
          twentyFourBit(),
          thirtyTwoBit(),
          os2ThreeBytePalette(),
          os2TwentyFourBit(),
          sixteenColourEightBit(),
          notBmSignature(),
          paletteOffsetListsMore(),
          runLength8(),
          runLength8Wraps(),
          runLength8MovesUp(),
          runLength8PastTheTop(),
          runLength4(),
          runLength4Alternates(),
          bitFields565(),
          bitFields32(),
          bitFields24OddMasks(),
          bitFieldsBelowEightBits(),
          compressionFour(),
          compressionLargeWithPalette()};
}

TEST(BmpReader, DecodesEveryVariantToExactPixels) {
  for (const Fixture& x : allFixtures()) {
    SCOPED_TRACE(x.name);
    const Decoded d = decodeBmp(x.file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, x.width);
    EXPECT_EQ(d.height, x.height);
    EXPECT_EQ(d.pixels, x.pixels);
  }
}

TEST(BmpReader, EveryTruncationFails) {
  // Each fixture is exactly as long as its decoding needs, so any shorter file is a short read.
  for (const Fixture& x : allFixtures()) {
    const std::size_t needed = x.name.rfind("compression", 0) == 0 ? 54 : x.file.size();
    for (std::size_t n = 0; n < needed; ++n) {
      SCOPED_TRACE(x.name + ", first " + std::to_string(n) + " bytes");
      const Bytes prefix(x.file.begin(), x.file.begin() + static_cast<long>(n));
      EXPECT_FALSE(decodeBmp(prefix).ok);
    }
  }
}

TEST(BmpReader, PaletteOffsetBeforeTheHeaderEndSuppliesNoEntries) {
  // The rows then start right after the header.
  Bytes f = bmpWindowsHeader(2, 1, 1, 0, 0);
  append(f, {0x40, 0, 0, 0});
  const Decoded d = decodeBmp(f);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 2);
  f.pop_back();
  EXPECT_FALSE(decodeBmp(f).ok);
}

// ---------------------------------------------------------------------------------------
// Files that must be refused.

TEST(BmpReader, RefusesUnsupportedOrImpossibleHeaders) {
  const auto withInfoSize = [](std::uint32_t size) {
    Bytes f = bmpFileHeader(54);
    putU32(f, size);
    f.resize(200, 0);
    return f;
  };
  const auto rows24 = [](Bytes f) {
    f.resize(f.size() + 64, 0);
    return f;
  };
  struct Case {
    std::string why;
    Bytes file;
  } cases[] = {
      {"info header size 108", withInfoSize(108)},
      {"info header size 124", withInfoSize(124)},
      {"info header size 0", withInfoSize(0)},
      {"info header size 64", withInfoSize(64)},
      {"bit count 0", rows24(bmpWindowsHeader(2, 2, 0, 0, 54))},
      {"bit count 2", rows24(bmpWindowsHeader(2, 2, 2, 0, 54))},
      {"bit count 64", rows24(bmpWindowsHeader(2, 2, 64, 0, 54))},
      {"run-length 8 on 4 bits", rows24(bmpWindowsHeader(2, 2, 4, 1, 54))},
      {"run-length 4 on 8 bits", rows24(bmpWindowsHeader(2, 2, 8, 2, 54))},
      {"run-length 8 on 24 bits", rows24(bmpWindowsHeader(2, 2, 24, 1, 54))},
      {"run-length 4 on 16 bits", rows24(bmpWindowsHeader(2, 2, 16, 2, 54))},
      {"width 0", rows24(bmpWindowsHeader(0, 2, 24, 0, 54))},
      {"height 0", rows24(bmpWindowsHeader(2, 0, 24, 0, 54))},
      {"top-down (negative height)", rows24(bmpWindowsHeader(2, -2, 24, 0, 54))},
      {"negative width", rows24(bmpWindowsHeader(-2, 2, 24, 0, 54))},
      {"OS/2 width 0", rows24(bmpOs2Header(0, 2, 24, 26))},
      {"width above the cap", rows24(bmpWindowsHeader((1 << 18) + 1, 1, 24, 4, 54))},
      {"height above the cap", rows24(bmpWindowsHeader(1, (1 << 18) + 1, 24, 4, 54))},
      {"width 2^31 - 1", rows24(bmpWindowsHeader(0x7FFFFFFF, 1, 1, 4, 54))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(decodeBmp(c.file).ok);
  }
}

TEST(BmpReader, RunLengthStreamWithoutEndOfPictureFails) {
  for (Fixture x : {runLength8(), runLength8PastTheTop(), runLength4()}) {
    SCOPED_TRACE(x.name);
    x.file.resize(x.file.size() - 2);  // drop the end-of-picture escape
    EXPECT_FALSE(decodeBmp(x.file).ok);
    x.file.resize(x.file.size() + 2, 0);  // an end-of-line escape instead
    EXPECT_FALSE(decodeBmp(x.file).ok);
  }
}

TEST(BmpReader, HugeHeaderWithoutRowsIsRefusedBeforeAllocating) {
  for (unsigned compression : {0u, 3u}) {
    Bytes f = bmpWindowsHeader(16384, 16384, 32, compression, 54 + 12);
    f.resize(f.size() + 12 + 4096, 0xFF);
    CountingAllocator::install();
    PixelImage picture;
    EXPECT_FALSE(readBmp(f.data(), f.size(), &picture)) << compression;
    EXPECT_EQ(CountingAllocator::allocations, 0) << compression;
  }
}

TEST(BmpReader, AllocationFailuresReleaseEverything) {
  // Let the first k allocations succeed and the rest fail, for growing k, until the load
  // goes through: every failing attempt must have released what it got.
  for (const Fixture& x : {oneBit(), runLength4(), twentyFourBit()}) {
    bool loaded = false;
    for (long successes = 0; successes < 8 && !loaded; ++successes) {
      SCOPED_TRACE(x.name + ", failing after " + std::to_string(successes));
      CountingAllocator::install();
      CountingAllocator::failAfter = successes;
      PixelImage picture;
      loaded = readBmp(x.file.data(), x.file.size(), &picture);
      if (loaded) hookRelease(picture.pixels);
      EXPECT_EQ(CountingAllocator::live, 0);
    }
    EXPECT_TRUE(loaded) << x.name;
  }
}

TEST(BmpReader, SurvivesEveryOneByteCorruption) {
  // Not an oracle for the pixels: the reader must neither crash, nor read or write outside
  // its buffers (checked by the sanitizer build), nor leave anything allocated.
  for (const Fixture& x :
       {fourBit(), sixteenBit(), os2ThreeBytePalette(), runLength8(), runLength4(), bitFields565()}) {
    for (std::size_t at = 0; at < x.file.size(); ++at) {
      for (std::uint8_t value :
           {std::uint8_t{0x00}, std::uint8_t{0x01}, std::uint8_t{0x7F}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
        Bytes f = x.file;
        f[at] = value;
        SCOPED_TRACE(x.name + ", byte " + std::to_string(at) + " = " + std::to_string(value));
        const Decoded d = decodeBmp(f);
        if (d.ok) {
          EXPECT_EQ(d.pixels.size(), static_cast<std::size_t>(d.width) * d.height);
        }
      }
    }
  }
}

}  // namespace
