// The readers of PNG, WebP, HEIF/AVIF, TIFF, Netpbm and TGA: small pictures made by each
// format's own encoder, decoded against the pixels that went in (exactly for lossless
// types, against the library's own decode or within the codec's tolerance for lossy
// ones), and the rounding and transparency rules they share.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imagefile/codecs.h"
#include "imagefile/sample_rules.h"
#include "tests/builders/picture_builders.h"
#include "tests/imagefile/reader_fixture.h"
#include "tests/support/counting_allocator.h"

namespace {

int largestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return 1000;
  int most = 0;
  for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
  return most;
}

// The picture as a grey one of `depth` bits (red taken as the grey), alpha kept or made opaque.
TestPicture quantised(TestPicture p, int depth, bool grey, bool alpha) {
  const unsigned top = (1u << depth) - 1, full = p.deep ? 65535 : 255;
  for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
    for (int c = 0; c < 4; ++c) {
      const unsigned v = p.rgba[i + (grey && c < 3 ? 0 : c)];
      const unsigned q = (v * top + full / 2) / full;
      p.rgba[i + c] = static_cast<std::uint16_t>((q * full + top / 2) / top);
    }
    if (!alpha) p.rgba[i + 3] = static_cast<std::uint16_t>(full);
  }
  return p;
}

TEST(SampleRules, SixteenBitsRoundToTheNearestAndAlphaComposesOverBlack) {
  const std::pair<std::uint32_t, int> rounding[] = {{0, 0},   {128, 0},     {129, 1},     {257, 1},    {385, 1},
                                                    {386, 2}, {32767, 127}, {32768, 128}, {65535, 255}};
  for (const auto& [v, expected] : rounding) EXPECT_EQ(roundSampleTo8(v, 65535), expected) << v;
  EXPECT_EQ(roundSampleTo8(511, 1023), 127);  // 10-bit HEIF samples: 127.37
  EXPECT_EQ(roundSampleTo8(512, 1023), 128);
  EXPECT_EQ(roundSampleTo8(2000, 1000), 255);  // above the largest value
  EXPECT_EQ(overBlack(200, 255), 200);
  EXPECT_EQ(overBlack(200, 0), 0);
  EXPECT_EQ(overBlack(200, 128), 100);  // 100.39
  EXPECT_EQ(overBlack(255, 1), 1);
}

TEST(PngReader, EveryColourTypeAndDepthDecodesToThePixelsThatWentIn) {
  const TestPicture colour = patternPicture(13, 7, false, true);
  const TestPicture deep = patternPicture(11, 6, true, true);
  struct Case {
    int colorType, bitDepth;
    bool deep;
  } cases[] = {{0, 1, false}, {0, 2, false}, {0, 4, false}, {0, 8, false}, {0, 16, true}, {2, 8, false},
               {2, 16, true}, {4, 8, false}, {4, 16, true}, {6, 8, false}, {6, 16, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("colour type " + std::to_string(c.colorType) + ", " + std::to_string(c.bitDepth) + " bits");
    const bool grey = c.colorType == 0 || c.colorType == 4;
    const bool alpha = c.colorType == 4 || c.colorType == 6;
    const TestPicture in = quantised(c.deep ? deep : colour, c.bitDepth, grey, alpha);
    PngOptions options;
    options.colorType = c.colorType;
    options.bitDepth = c.bitDepth;
    const DecodedPicture d = decodeWith(readPng, pngFile(in, options));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, in.width);
    EXPECT_EQ(d.height, in.height);
    EXPECT_EQ(d.pixels, expectedPixels(in));
  }
}

TEST(PngReader, PalettesAndTransparencyKeys) {
  // A picture of four colours, one of them half transparent.
  TestPicture p = patternPicture(9, 5);
  const std::uint16_t colours[4][4] = {{250, 10, 10, 255}, {10, 250, 10, 255}, {10, 10, 250, 128}, {90, 90, 90, 255}};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) std::memcpy(p.at(x, y), colours[(x + 2 * y) % 4], sizeof colours[0]);
  for (int depth : {2, 4, 8}) {
    PngOptions palette;
    palette.colorType = 3;
    palette.bitDepth = depth;
    palette.transparentKey = true;  // the palette's alphas
    const DecodedPicture d = decodeWith(readPng, pngFile(p, palette));
    ASSERT_TRUE(d.ok) << depth;
    EXPECT_EQ(d.pixels, expectedPixels(p)) << depth;
  }
  // An RGB key: every pixel of the first pixel's colour is transparent, so black.
  TestPicture opaque = p;
  for (std::size_t i = 3; i < opaque.rgba.size(); i += 4) opaque.rgba[i] = 255;
  PngOptions key;
  key.transparentKey = true;
  const DecodedPicture d = decodeWith(readPng, pngFile(opaque, key));
  ASSERT_TRUE(d.ok);
  TestPicture keyed = opaque;
  for (std::size_t i = 0; i < keyed.rgba.size(); i += 4)
    if (std::memcmp(&keyed.rgba[i], &opaque.rgba[0], 6) == 0) keyed.rgba[i + 3] = 0;
  EXPECT_EQ(d.pixels, expectedPixels(keyed));
}

TEST(WebpReader, LosslessIsExactLossyIsLibwebpsOwnDecodeAnimationsGiveTheFirstFrame) {
  const TestPicture in = patternPicture(12, 9, false, true);
  const DecodedPicture lossless = decodeWith(readWebp, webpFile(in));
  ASSERT_TRUE(lossless.ok);
  EXPECT_EQ(lossless.pixels, expectedPixels(in));
  WebpOptions lossy;
  lossy.lossless = false;
  const Bytes lossyFile = webpFile(in, lossy);
  const DecodedPicture d = decodeWith(readWebp, lossyFile);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.pixels, webpDecodedPixels(lossyFile));
  WebpOptions animated;
  animated.frames = 3;
  const DecodedPicture first = decodeWith(readWebp, webpFile(in, animated));
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.pixels, expectedPixels(in));
}

TEST(HeifReader, HeicAndAvifDecodeNearThePixelsThatWentIn) {
  // Smooth, as photos are: the codecs keep colour at half resolution.
  TestPicture in = patternPicture(32, 24);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) in.at(x, y)[2] = static_cast<std::uint16_t>(40 + 3 * x + 2 * y);
  for (bool avif : {false, true}) {
    SCOPED_TRACE(avif ? "AVIF" : "HEIC");
    HeifOptions options;
    options.avif = avif;
    options.lossless = true;  // still 4:2:0 YCbCr in HEVC's case, so near, not equal
    const DecodedPicture d = decodeWith(readHeif, heifFile(in, options));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 32);
    EXPECT_EQ(d.height, 24);
    EXPECT_LE(largestDifference(d.pixels, expectedPixels(in)), 24);
  }
}

// A HEIF grid is decoded at the size its grid box gives, which a file may set far beyond the
// picture it claims: this 1.4 KB file claims 12 x 272 and its grid 8192 x 3843, which
// libheif used to decode (about 190 MB, over a second) before the reader refused the size.
// (Files of the same kind whose 64 x 64 tile makes a 16 x 12 grid are decoded: see the
// regressions named *.decoded.)
// Read in a child process, so that the peak memory measured is the read's alone.
TEST(HeifReader, AGridBeyondItsClaimedSizeIsRefusedBeforeItIsDecoded) {
  std::FILE* in = std::fopen(QUILTORA_REGRESSIONS_DIR "/heif/grid-beyond-its-claim.refused", "rb");
  ASSERT_NE(in, nullptr);
  std::vector<std::uint8_t> file(4096);
  file.resize(std::fread(file.data(), 1, file.size(), in));
  std::fclose(in);
  ASSERT_GT(file.size(), 1000u);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CountingAllocator::install();
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    PixelImage picture;
    const bool read = readHeif(file.data(), file.size(), &picture);
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss counts kilobytes.
    _exit(read ? 2 : after.ru_maxrss - before.ru_maxrss < 32 * 1024 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 2) << "decoded";
  EXPECT_NE(WEXITSTATUS(status), 3) << "refused only after decoding the grid at its size";
}

TEST(TiffReader, EightAndSixteenBitsGreyStripsTilesAndTheFirstPage) {
  const TestPicture colour = patternPicture(21, 13, false, true);
  const TestPicture opaque = patternPicture(21, 13);
  const TestPicture deep = patternPicture(19, 11, true, true);
  struct Case {
    const char* name;
    const TestPicture* picture;
    TiffOptions options;
  } cases[] = {
      {"8-bit RGBA", &colour, {}},
      {"16-bit RGBA", &deep, {}},
      {"uncompressed", &colour, {1, {}, false, false}},
      {"tiles", &deep, {1, {}, false, true, true}},
      {"grey", &opaque, {1, {}, true}},
      {"BigTIFF, two pages", &colour, {1, {}, false, true, false, true, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedPicture d = decodeWith(readTiff, tiffFile(*c.picture, c.options));
    ASSERT_TRUE(d.ok);
    TestPicture expected = *c.picture;
    if (c.options.grey) expected = quantised(expected, 8, true, true);
    EXPECT_EQ(d.pixels, expectedPixels(expected));
  }
}

TEST(NetpbmReader, PlainAndRawBitmapsGreysAndColours) {
  const TestPicture in = patternPicture(10, 4);
  const TestPicture deep = patternPicture(9, 3, true);
  struct Case {
    int type, maximum;
    const TestPicture* picture;
    bool grey, bitmap;
  } cases[] = {{1, 1, &in, true, true},         {4, 1, &in, true, true},       {2, 255, &in, true, false},
               {5, 255, &in, true, false},      {3, 255, &in, false, false},   {6, 255, &in, false, false},
               {6, 65535, &deep, false, false}, {5, 1000, &deep, true, false}, {3, 15, &in, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "P" << c.type << " of " << c.maximum);
    const DecodedPicture d = decodeWith(readNetpbm, netpbmFile(*c.picture, c.type, c.maximum));
    ASSERT_TRUE(d.ok);
    TestPicture expected = *c.picture;
    const unsigned full = expected.deep ? 65535 : 255;
    for (std::size_t i = 0; i < expected.rgba.size(); i += 4)
      for (int k = 0; k < 3; ++k) {
        const unsigned v = c.picture->rgba[i + (c.grey ? 0 : k)];
        if (c.bitmap) {
          expected.rgba[i + k] = static_cast<std::uint16_t>(c.picture->rgba[i] < (full + 1) / 2 ? 0 : 255);
        } else {
          const unsigned stored = (v * static_cast<unsigned>(c.maximum) + full / 2) / full;
          expected.rgba[i + k] = static_cast<std::uint16_t>(roundSampleTo8(stored, static_cast<unsigned>(c.maximum)));
        }
      }
    expected.deep = false;
    EXPECT_EQ(d.pixels, expectedPixels(expected));
  }
}

TEST(TgaReader, PlainAndRunLengthWithAlpha) {
  const TestPicture in = patternPicture(11, 6, false, true);
  for (bool rle : {false, true}) {
    const DecodedPicture d = decodeWith(readTga, tgaFile(in, rle));
    ASSERT_TRUE(d.ok) << rle;
    EXPECT_EQ(d.pixels, expectedPixels(in)) << rle;
  }
}

// Cut files, files of another type, and files that claim far more than they hold: every
// reader fails cleanly, frees everything, and allocates nothing large.
TEST(FormatReaders, TruncatedForeignAndBombFilesFailCleanly) {
  const TestPicture in = patternPicture(24, 16, false, true);
  const struct {
    const char* name;
    PictureReader reader;
    Bytes file;
  } formats[] = {
      {"PNG", readPng, pngFile(in)},    {"WebP", readWebp, webpFile(in)},       {"HEIC", readHeif, heifFile(in)},
      {"TIFF", readTiff, tiffFile(in)}, {"PPM", readNetpbm, netpbmFile(in, 6)}, {"TGA", readTga, tgaFile(in, true)},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.name);
    for (std::size_t keep :
         {std::size_t{0}, std::size_t{4}, std::size_t{16}, f.file.size() / 3, f.file.size() / 2, f.file.size() - 13}) {
      Bytes cut(f.file.begin(), f.file.begin() + static_cast<long>(keep));
      EXPECT_FALSE(decodeWith(f.reader, cut).ok) << keep;
    }
    for (const auto& other : formats) {
      if (other.reader != f.reader && other.reader != readTga) {
        EXPECT_FALSE(decodeWith(f.reader, other.file).ok) << other.name;
      }
    }
  }
  // Gigapixel claims in a few bytes: refused from the header.
  Bytes png = pngFile(patternPicture(2, 2));
  const std::uint8_t huge[8] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};  // 65536 x 65536
  std::memcpy(&png[16], huge, 8);
  const std::string ppm = "P6\n70000 70000\n255\n";
  Bytes tga = tgaFile(patternPicture(2, 2), false);
  tga[12] = tga[13] = tga[14] = tga[15] = 0xFF;  // 65535 x 65535
  Bytes webp = webpFile(patternPicture(2, 2));
  // 8192 x 8192 is within the caps, but a few bytes cannot hold it, raw or run-length.
  Bytes tgaRaw = tgaFile(patternPicture(2, 2), false), tgaRuns = tgaFile(patternPicture(2, 2), true);
  for (Bytes* t : {&tgaRaw, &tgaRuns}) {
    (*t)[12] = 0x00;
    (*t)[13] = 0x20;
    (*t)[14] = 0x00;
    (*t)[15] = 0x20;
  }
  for (const auto& [reader, file] :
       std::vector<std::pair<PictureReader, Bytes>>{{readPng, png},
                                                    {readNetpbm, Bytes(ppm.begin(), ppm.end())},
                                                    {readTga, tga},
                                                    {readTga, tgaRaw},
                                                    {readTga, tgaRuns},
                                                    {readWebp, webp}}) {
    if (reader == readWebp) continue;  // a WebP cannot claim more than 16383 x 16383
    EXPECT_FALSE(decodeWith(reader, file).ok);
    EXPECT_LT(CountingAllocator::largest, std::size_t{1} << 20);
  }
}

}  // namespace
