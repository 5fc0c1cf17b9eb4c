// GIF87a reader and its LZW decoder: fixtures are encoded here, byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "imagefile/codecs.h"
#include "imagefile/gif_lzw.h"
#include "tests/imagefile/reader_fixture.h"
#include "tests/support/counting_allocator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct LzwOptions {
  bool leadingClear = true;   // most encoders start with a clear code; the stream need not
  bool clearWhenFull = true;  // false: keep sending 12-bit codes once the table is full
};

// Packs codes least significant bit first.
struct BitWriter {
  Bytes bytes;
  std::uint32_t bits = 0;
  int count = 0;
  void put(int code, int width) {
    bits |= static_cast<std::uint32_t>(code) << count;
    count += width;
    while (count >= 8) {
      bytes.push_back(static_cast<std::uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  void flush() {
    if (count > 0) bytes.push_back(static_cast<std::uint8_t>(bits));
    bits = 0;
    count = 0;
  }
};

// A plain dictionary encoder, written for clarity rather than speed.
Bytes lzwEncode(const std::vector<int>& indices, int minimumCodeSize, LzwOptions options = {}) {
  const int clear = 1 << minimumCodeSize;
  std::map<std::pair<int, int>, int> table;
  int width = minimumCodeSize + 1;
  int next = clear + 2;
  BitWriter out;
  if (options.leadingClear) out.put(clear, width);
  int current = -1;
  for (int index : indices) {
    if (current < 0) {
      current = index;
      continue;
    }
    auto found = table.find({current, index});
    if (found != table.end()) {
      current = found->second;
      continue;
    }
    out.put(current, width);
    if (next < 4096) {
      table[{current, index}] = next++;
      // The decoder makes this entry one code later, so it widens one code later too.
      if (next - 1 == (1 << width) && width < 12) ++width;
    }
    if (next == 4096 && options.clearWhenFull) {
      out.put(clear, width);
      table.clear();
      width = minimumCodeSize + 1;
      next = clear + 2;
    }
    current = index;
  }
  if (current >= 0) out.put(current, width);
  out.put(clear + 1, width);
  out.flush();
  return out.bytes;
}

// The code bytes in sub-blocks of at most blockSize bytes, then the terminator.
Bytes subBlocks(const Bytes& codes, std::size_t blockSize = 255) {
  Bytes out;
  for (std::size_t at = 0; at < codes.size(); at += blockSize) {
    const std::size_t n = std::min(blockSize, codes.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), codes.begin() + at, codes.begin() + at + n);
  }
  out.push_back(0);
  return out;
}

void putU16(Bytes& b, int v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Size code k of a table of 2^(k+1) entries given as red, green, blue triples.
int sizeCode(const Bytes& table) {
  int k = 0;
  while ((std::size_t{2} << k) * 3 < table.size()) ++k;
  return k;
}

struct GifFile {
  const char* signature = "GIF87a";
  int screenWidth = 0, screenHeight = 0;
  Bytes globalTable;  // empty: none
  int left = 0, top = 0;
  int width = 0, height = 0;
  Bytes localTable;  // empty: none
  bool interlaced = false;
  Bytes imageData;  // minimum code size byte, sub-blocks

  Bytes build() const {
    Bytes b(signature, signature + 6);
    putU16(b, screenWidth);
    putU16(b, screenHeight);
    b.push_back(globalTable.empty() ? 0 : static_cast<std::uint8_t>(0x80 | sizeCode(globalTable)));
    b.push_back(0);  // background
    b.push_back(0);  // aspect
    b.insert(b.end(), globalTable.begin(), globalTable.end());
    b.push_back(',');
    putU16(b, left);
    putU16(b, top);
    putU16(b, width);
    putU16(b, height);
    std::uint8_t flags = interlaced ? 0x40 : 0;
    if (!localTable.empty()) flags |= static_cast<std::uint8_t>(0x80 | sizeCode(localTable));
    b.push_back(flags);
    b.insert(b.end(), localTable.begin(), localTable.end());
    b.insert(b.end(), imageData.begin(), imageData.end());
    b.push_back(';');
    return b;
  }
};

Bytes imageData(const std::vector<int>& indices, int minimumCodeSize, LzwOptions options = {},
                std::size_t blockSize = 255) {
  Bytes out{static_cast<std::uint8_t>(minimumCodeSize)};
  const Bytes blocks = subBlocks(lzwEncode(indices, minimumCodeSize, options), blockSize);
  out.insert(out.end(), blocks.begin(), blocks.end());
  return out;
}

const Bytes kFourColours = {10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 210, 220};

// Blue, green, red of each pixel, for comparison with what a table maps indices to.
std::vector<int> colours(const PixelImage& picture) {
  std::vector<int> out;
  for (std::size_t i = 0; i < std::size_t(picture.width) * picture.height; ++i)
    for (int c = 0; c < 3; ++c) out.push_back(picture.pixels[i * 4 + c]);
  return out;
}

std::vector<int> expectedColours(const std::vector<int>& indices, const Bytes& table) {
  std::vector<int> out;
  for (int i : indices) {
    for (int c = 2; c >= 0; --c) {
      const std::size_t at = std::size_t(i) * 3 + c;
      out.push_back(at < table.size() ? table[at] : 0);
    }
  }
  return out;
}

using GifReader = OneReaderTest<readGif>;

TEST_F(GifReader, GlobalTableOfFourEntriesColoursEveryIndex) {
  const std::vector<int> indices = {0, 1, 2, 3, 3, 2, 1, 0};
  GifFile gif;
  gif.screenWidth = 4, gif.screenHeight = 2, gif.width = 4, gif.height = 2;
  gif.globalTable = kFourColours;
  gif.imageData = imageData(indices, 2);
  ASSERT_TRUE(read(gif.build()));
  EXPECT_EQ(picture.width, 4);
  EXPECT_EQ(picture.height, 2);
  EXPECT_EQ(colours(picture), expectedColours(indices, kFourColours));
  // Pixel 1 is entry 1: red 40, green 50, blue 60, fourth byte zero.
  EXPECT_EQ(picture.pixels[4], 60);
  EXPECT_EQ(picture.pixels[5], 50);
  EXPECT_EQ(picture.pixels[6], 40);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(picture.pixels[i * 4 + 3], 0);
}

TEST_F(GifReader, LocalTableWinsAndTheImageSizeIsTheDescriptors) {
  const Bytes local = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
  const std::vector<int> indices = {7, 6, 5, 4, 3, 2};
  GifFile gif;
  gif.screenWidth = 100, gif.screenHeight = 50;
  gif.globalTable = kFourColours;
  gif.left = 17, gif.top = 9, gif.width = 3, gif.height = 2;
  gif.localTable = local;
  gif.imageData = imageData(indices, 3);
  ASSERT_TRUE(read(gif.build()));
  EXPECT_EQ(picture.width, 3);
  EXPECT_EQ(picture.height, 2);
  EXPECT_EQ(colours(picture), expectedColours(indices, local));

  // A local table smaller than the global one still replaces the entries it covers.
  const Bytes smallLocal = {99, 98, 97, 96, 95, 94};
  gif.localTable = smallLocal;
  gif.imageData = imageData({1, 0, 3}, 2);
  gif.width = 3, gif.height = 1;
  ASSERT_TRUE(read(gif.build()));
  EXPECT_EQ(colours(picture), (std::vector<int>{94, 95, 96, 97, 98, 99, 220, 210, 200}));
}

// A 10 x 10 picture of three colours whose code bytes are the well-known worked example of
// the format; it checks encoder and decoder against a source independent of both.
TEST_F(GifReader, DecodesAKnownCodeStream) {
  const char* rows[] = {"1111122222", "1111122222", "1111122222", "1110000222", "1110000222",
                        "2220000111", "2220000111", "2222211111", "2222211111", "2222211111"};
  std::vector<int> indices;
  for (const char* row : rows)
    for (int x = 0; x < 10; ++x) indices.push_back(row[x] - '0');
  const Bytes known = {0x8C, 0x2D, 0x99, 0x87, 0x2A, 0x1C, 0xDC, 0x33, 0xA0, 0x02, 0x75,
                       0xEC, 0x95, 0xFA, 0xA8, 0xDE, 0x60, 0x8C, 0x04, 0x91, 0x4C, 0x01};
  EXPECT_EQ(lzwEncode(indices, 2), known);

  GifFile gif;
  gif.screenWidth = gif.width = 10, gif.screenHeight = gif.height = 10;
  gif.globalTable = {255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 0, 0};
  gif.imageData = {2};
  const Bytes blocks = subBlocks(known);
  gif.imageData.insert(gif.imageData.end(), blocks.begin(), blocks.end());
  ASSERT_TRUE(read(gif.build()));
  EXPECT_EQ(colours(picture), expectedColours(indices, gif.globalTable));
}

// Long streams fill the 4096-entry table and widen codes up to 12 bits; the encoder either
// clears the table when full or keeps coding with the full table, and may omit the first
// clear code.
TEST_F(GifReader, LongStreamsDecodeExactly) {
  Bytes palette;
  for (int i = 0; i < 256; ++i) {
    palette.push_back(static_cast<std::uint8_t>(i));
    palette.push_back(static_cast<std::uint8_t>(255 - i));
    palette.push_back(static_cast<std::uint8_t>(i * 7));
  }
  const int width = 301, height = 203;
  std::uint32_t state = 12345;
  auto draw = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<int>(state >> 16);
  };
  std::vector<int> noisy, runs, solid(width * height, 5);
  for (int i = 0; i < width * height; ++i) noisy.push_back(draw() % 256);
  for (int i = 0; i < width * height; ++i) runs.push_back(((i / 37) * 13 + (draw() % 3)) % 16);

  struct Case {
    const char* name;
    const std::vector<int>* indices;
    int minimumCodeSize;
    LzwOptions options;
    std::size_t blockSize;
  };
  const Case cases[] = {
      {"noise, clear when full", &noisy, 8, {true, true}, 255},
      {"noise, full table kept", &noisy, 8, {true, false}, 255},
      {"noise, no leading clear", &noisy, 8, {false, true}, 7},
      {"runs, clear when full", &runs, 4, {true, true}, 255},
      {"runs, full table kept", &runs, 4, {true, false}, 1},
      {"one colour throughout", &solid, 3, {true, true}, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifFile gif;
    gif.width = width, gif.height = height;
    gif.globalTable = palette;
    gif.imageData = imageData(*c.indices, c.minimumCodeSize, c.options, c.blockSize);
    ASSERT_TRUE(read(gif.build()));
    EXPECT_EQ(colours(picture), expectedColours(*c.indices, palette));
  }
}

TEST_F(GifReader, RefusesOtherSignaturesInterlaceEmptyImagesAndShortHeaders) {
  GifFile good;
  good.screenWidth = good.width = 2, good.screenHeight = good.height = 2;
  good.globalTable = kFourColours;
  good.localTable = kFourColours;
  good.imageData = imageData({0, 1, 2, 3}, 2);
  ASSERT_TRUE(read(good.build()));

  for (const char* signature : {"GIF89a", "gif87a", "GIF87b"}) {
    GifFile gif = good;
    gif.signature = signature;
    EXPECT_FALSE(read(gif.build())) << signature;
  }
  GifFile interlaced = good;
  interlaced.interlaced = true;
  EXPECT_FALSE(read(interlaced.build()));
  for (auto [w, h] : {std::pair{0, 2}, std::pair{2, 0}}) {
    GifFile empty = good;
    empty.width = w, empty.height = h;
    EXPECT_FALSE(read(empty.build())) << w << " x " << h;
  }

  // Every cut inside the header and the two colour tables fails; nothing is allocated yet.
  const Bytes full = good.build();
  const std::size_t headerEnd = 6 + 7 + 12 + 10 + 12;
  for (std::size_t n = 0; n < headerEnd; ++n) {
    const Bytes cut(full.begin(), full.begin() + n);
    EXPECT_FALSE(read(cut)) << "cut at " << n;
  }
  EXPECT_EQ(CountingAllocator::allocations, 2) << "only the good file allocates (pixels, code table)";
}

TEST_F(GifReader, StreamsThatStopEarlyLeaveTheRestBlack) {
  const std::vector<int> indices = {1, 2, 3, 1, 2, 3, 1, 2, 3, 3, 3, 3};
  GifFile gif;
  gif.width = 4, gif.height = 3;
  gif.globalTable = kFourColours;
  const Bytes codes = lzwEncode(indices, 2);

  // The end-of-information code after seven pixels.
  {
    const std::vector<int> first(indices.begin(), indices.begin() + 7);
    gif.imageData = imageData(first, 2);
    ASSERT_TRUE(read(gif.build()));
    std::vector<int> expected = expectedColours(first, kFourColours);
    expected.resize(12 * 3, 0);
    EXPECT_EQ(colours(picture), expected);
  }
  // The file ends: before the minimum code size, inside a sub-block, and at a terminator
  // that comes too soon.
  const Bytes header = [&] {
    GifFile h = gif;
    h.imageData.clear();
    Bytes b = h.build();
    b.pop_back();  // the trailer
    return b;
  }();
  struct Cut {
    const char* name;
    Bytes tail;
    int pixels;  // pixels decoded before the stop
  };
  const Cut cuts[] = {
      {"no code size byte", {}, 0},
      {"code size only", {2}, 0},
      // 16 bits: clear, 1, 2, 3 at 3 bits, then the 4-bit code of "1 2".
      {"inside the first block", {2, 4, codes[0], codes[1]}, 5},
      {"terminator too soon", {2, 2, codes[0], codes[1], 0}, 5},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    Bytes file = header;
    file.insert(file.end(), cut.tail.begin(), cut.tail.end());
    ASSERT_TRUE(read(file));
    std::vector<int> expected =
        expectedColours(std::vector<int>(indices.begin(), indices.begin() + cut.pixels), kFourColours);
    expected.resize(12 * 3, 0);
    EXPECT_EQ(colours(picture), expected);
  }
}

TEST_F(GifReader, IndicesBeyondTheTableAndFilesWithoutTablesAreBlack) {
  GifFile gif;
  gif.width = 4, gif.height = 1;
  gif.globalTable = {1, 2, 3, 4, 5, 6};  // two entries
  gif.imageData = imageData({0, 1, 2, 3}, 2);
  ASSERT_TRUE(read(gif.build()));
  EXPECT_EQ(colours(picture), (std::vector<int>{3, 2, 1, 6, 5, 4, 0, 0, 0, 0, 0, 0}));

  gif.globalTable.clear();
  gif.imageData = imageData({255, 128, 7, 0}, 8);
  ASSERT_TRUE(read(gif.build()));
  EXPECT_EQ(colours(picture), std::vector<int>(12, 0));
}

TEST_F(GifReader, MinimumCodeSizeOutsideTwoToEightIsRefused) {
  GifFile gif;
  gif.width = 2, gif.height = 1;
  gif.globalTable = kFourColours;
  for (int size : {0, 1, 9, 11, 12, 255}) {
    gif.imageData = {static_cast<std::uint8_t>(size), 1, 0x00, 0};
    EXPECT_FALSE(read(gif.build())) << size;
  }
}

TEST_F(GifReader, AllocationFailuresReleaseEverything) {
  GifFile gif;
  gif.width = 3, gif.height = 3;
  gif.globalTable = kFourColours;
  gif.imageData = imageData({0, 1, 2, 3, 0, 1, 2, 3, 0}, 2);
  expectFailedAllocationsReleaseEverything(gif.build(), {0L, 1L});  // the pixel array, then the code table
}

TEST_F(GifReader, LoadsThroughTheCodecTable) {
  GifFile gif;
  gif.width = 2, gif.height = 2;
  gif.globalTable = kFourColours;
  gif.imageData = imageData({3, 2, 1, 0}, 2);
  PixelImage* loaded = loadedAs(gif.build(), "target.GIF");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(colours(*loaded), expectedColours({3, 2, 1, 0}, kFourColours));
  freePicture(loaded);
}

// Random and mutated streams must end cleanly: the decoder only ever writes inside the
// pixel array (the sanitizer build checks) and every stream runs out.
TEST_F(GifReader, HostileStreamsEndCleanly) {
  GifFile gif;
  gif.width = 40, gif.height = 30;
  gif.globalTable = kFourColours;
  std::vector<int> indices;
  for (int i = 0; i < 1200; ++i) indices.push_back((i * i / 7) % 4);
  gif.imageData = imageData(indices, 2);
  const Bytes good = gif.build();
  MutationDraws draw(99);
  for (int round = 0; round < 400; ++round) {
    Bytes file = good;
    const std::size_t firstData = file.size() - gif.imageData.size() - 1;
    for (int flips = 1 + draw() % 8; flips > 0; --flips)
      file[firstData + draw() % (file.size() - firstData)] = static_cast<std::uint8_t>(draw());
    if (round % 3 == 0) file.resize(firstData + draw() % (file.size() - firstData));
    if (read(file)) {
      EXPECT_EQ(picture.width, 40);
      EXPECT_EQ(picture.height, 30);
    }
  }
}

// The decoder's reasons for stopping, which the reader folds into "keep what was decoded".
TEST(GifLzw, ReportsWhyItStopped) {
  CountingAllocator::install();
  const Bytes palette(768, 0);
  std::uint8_t pixels[8 * 4];
  auto decode = [&](const Bytes& blocks, std::size_t count, GifPixelSink* out = nullptr) {
    GifPixelSink sink{palette.data(), pixels, count};
    const GifLzwEnd end = decodeGifLzw(blocks.data(), blocks.size(), 2, sink);
    if (out) *out = sink;
    return end;
  };
  EXPECT_EQ(decode(subBlocks(lzwEncode({1, 2, 3, 0}, 2)), 4), GifLzwEnd::Complete);
  EXPECT_EQ(decode(subBlocks(lzwEncode({1, 2, 3}, 2)), 4), GifLzwEnd::EndOfInformation);
  EXPECT_EQ(decode({}, 4), GifLzwEnd::EndOfData);

  // Clear, literal 1, then code 7 while the next free entry is 6.
  BitWriter w;
  w.put(4, 3), w.put(1, 3), w.put(7, 3);
  w.flush();
  GifPixelSink sink{nullptr, nullptr, 0};
  EXPECT_EQ(decode(subBlocks(w.bytes), 8, &sink), GifLzwEnd::BadCode);
  EXPECT_EQ(sink.written, 1u);
  // A table code straight after a clear has no string to build on.
  BitWriter v;
  v.put(4, 3), v.put(6, 3);
  v.flush();
  EXPECT_EQ(decode(subBlocks(v.bytes), 8, &sink), GifLzwEnd::BadCode);
  EXPECT_EQ(sink.written, 0u);
  EXPECT_EQ(CountingAllocator::live, 0);
}

}  // namespace
