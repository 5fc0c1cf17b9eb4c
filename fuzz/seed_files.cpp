// Writes the seed corpus of every fuzz target: small valid files of each variant the
// readers handle, made here rather than taken from anywhere, so the corpus is reproducible.
//   fuzz_seeds FOLDER   writes FOLDER/<target>/<variant>
//
// The files come from the builders the tests share (tests/builders), through each format's
// own encoder where there is one.
// Index: BMP, GIF, PCX, JPEG, PNG and the other library formats, database files, main.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "database/minipic.h"
#include "tests/builders/picture_builders.h"

namespace {

// [SECTION] Shared pieces

// A pattern of colour indices that varies along both axes.
unsigned patternIndex(int x, int y, unsigned colours) {
  // The product term bends the plain diagonal stripes, and the remainder keeps the index below
  // colours: x = 2, y = 1 with 4 colours gives 6 + 5 + 2 = 13, so index 1. Neither x nor y may be
  // negative, as the sum is cast to unsigned.
  return static_cast<unsigned>(x * 3 + y * 5 + (x * y) % 7) % colours;
}

// A palette of n entries of blue, green, red (and a fourth byte when entryBytes is 4).
Bytes palette(int n, int entryBytes) {
  Bytes b;
  for (int i = 0; i < n; ++i) {
    putU8(b, (i * 37) & 0xFF);
    putU8(b, (i * 91 + 17) & 0xFF);
    // From entry 20 on the difference is negative (255 - 260 = -5); the mask wraps it into a byte,
    // here 251.
    putU8(b, (255 - i * 13) & 0xFF);
    if (entryBytes == 4) putU8(b, 0);
  }
  return b;
}

// [SECTION] BMP

struct BmpHeader {
  // The seeds fill this struct by position, so the order of its fields must stay.
  int infoSize = 40;  // 40 Windows, 12 OS/2
  std::int32_t width = 0;
  std::int32_t height = 0;
  int bits = 24;
  // 0 is plain rows, 1 and 2 are run-length coding for 8 and 4 bits, 3 is channel masks. The
  // 12-byte header has no place for it, so bmpFile leaves it out there.
  std::uint32_t compression = 0;
};

// File header, info header, then what follows it (palette or masks) and the pixel data.
Bytes bmpFile(const BmpHeader& h, const Bytes& tables, const Bytes& data) {
  Bytes b;
  // The pixel data starts behind the 14-byte file header, the info header and the tables: 14 + 40
  // + 1024 = 1078 with a full 8-bit palette of 4-byte entries.
  const std::uint32_t offset = 14 + static_cast<std::uint32_t>(h.infoSize + tables.size());
  b.push_back('B');
  b.push_back('M');
  putU32(b, offset + static_cast<std::uint32_t>(data.size()));
  putU32(b, 0);
  putU32(b, offset);
  putU32(b, static_cast<std::uint32_t>(h.infoSize));
  // The 12-byte header holds width and height in 16 bits each, the 40-byte one in 32.
  if (h.infoSize == 12) {
    putU16(b, static_cast<unsigned>(h.width));
    putU16(b, static_cast<unsigned>(h.height));
    putU16(b, 1);
    putU16(b, static_cast<unsigned>(h.bits));
  } else {
    putU32(b, static_cast<std::uint32_t>(h.width));
    putU32(b, static_cast<std::uint32_t>(h.height));
    putU16(b, 1);
    putU16(b, static_cast<unsigned>(h.bits));
    putU32(b, h.compression);
    // Five zero fields complete the 40 bytes. One of them is the number of colours used, where 0
    // stands for the full 2^bits, so a shorter palette shows only in the pixel offset above.
    for (int i = 0; i < 5; ++i) putU32(b, 0);
  }
  append(b, tables);
  append(b, data);
  return b;
}

// Uncompressed rows, bottom row first, each padded to a multiple of 4 bytes.
Bytes bmpRows(int width, int height, int bits) {
  Bytes b;
  for (int y = height - 1; y >= 0; --y) {
    Bytes row;
    if (bits <= 8) {
      const int perByte = 8 / bits;
      for (int x = 0; x < width; x += perByte) {
        unsigned byte = 0;
        for (int k = 0; k < perByte; ++k) {
          // The leftmost pixel takes the highest bits, and columns beyond the width are 0: 13
          // pixels of 1 bit make two bytes, the second with its low 3 bits clear.
          const unsigned index = x + k < width ? patternIndex(x + k, y, 1u << bits) : 0;
          byte |= index << ((perByte - 1 - k) * bits);
        }
        putU8(row, byte);
      }
    } else {
      for (int x = 0; x < width; ++x) {
        // v can pass 16 bits (250 * 263 = 65750), hence the masks below.
        const unsigned v = patternIndex(x, y, 251) * 263 + static_cast<unsigned>(x);
        if (bits == 16) putU16(row, v & 0xFFFF);
        if (bits == 24) {
          putU8(row, v & 0xFF);
          putU8(row, (v >> 3) & 0xFF);
          putU8(row, (v * 7) & 0xFF);
        }
        // The unsigned product wraps modulo 2^32, which spreads the small v over all four bytes.
        if (bits == 32) putU32(row, v * 2654435761u);
      }
    }
    while (row.size() % 4 != 0) putU8(row, 0);
    append(b, row);
  }
  return b;
}

// The table of a file with compression 3, in the order red, green, blue. It stands where a palette
// would, so the pixels start at 14 + 40 + 12 = 66.
Bytes masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  Bytes b;
  putU32(b, red);
  putU32(b, green);
  putU32(b, blue);
  return b;
}

std::vector<std::pair<std::string, Bytes>> bmpSeeds() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  // At 1, 4 and 8 bits a row of 13 pixels takes 2, 7 and 13 bytes, so each of the three needs row
  // padding, and the first two also end in a partly used byte.
  for (int bits : {1, 4, 8}) {
    BmpHeader h{40, 13, 3, bits, 0};
    seeds.push_back({"pal" + std::to_string(bits) + ".bmp", bmpFile(h, palette(1 << bits, 4), bmpRows(13, 3, bits))});
  }
  // A short palette: 16 entries listed for an 8-bit picture.
  seeds.push_back({"pal8-16colours.bmp", bmpFile({40, 6, 2, 8, 0}, palette(16, 4), [] {
                     // Each row is 6 pixels and 2 bytes of padding. The highest index is 5 + 1 =
                     // 6, so no pixel points past the 16 entries.
                     Bytes rows;
                     for (int y = 0; y < 2; ++y)
                       for (int x = 0; x < 8; ++x) putU8(rows, x < 6 ? (x + y) % 16 : 0);
                     return rows;
                   }())});
  // Palette entries behind the 12-byte header have three bytes, not four.
  seeds.push_back({"os2-pal8.bmp", bmpFile({12, 5, 3, 8, 0}, palette(256, 3), bmpRows(5, 3, 8))});
  seeds.push_back({"os2-rgb24.bmp", bmpFile({12, 3, 2, 24, 0}, {}, bmpRows(3, 2, 24))});
  for (int bits : {16, 24, 32})
    seeds.push_back({"rgb" + std::to_string(bits) + ".bmp", bmpFile({40, 5, 3, bits, 0}, {}, bmpRows(5, 3, bits))});
  seeds.push_back({"bitfields565.bmp", bmpFile({40, 5, 3, 16, 3}, masks(0xF800, 0x07E0, 0x001F), bmpRows(5, 3, 16))});
  seeds.push_back({"bitfields32.bmp", bmpFile({40, 3, 3, 32, 3}, masks(0xFF0000, 0xFF00, 0xFF), bmpRows(3, 3, 32))});

  // 8-bit run-length, 6 x 4: encoded runs, absolute runs (odd, so padded, and even), end of
  // line at column 0 and elsewhere, a move, end of picture.
  const Bytes rle8 = {3, 1, 0, 3, 2,  3,  4, 0, 0, 0,  // row 0, then end of line at column 0
                      2, 5, 0, 0,                      // row 1: two pixels, end of line
                      0, 4, 8, 9, 10, 11,              // row 2: an absolute run of 4
                      0, 2, 1, 1,                      // move right 1 and up 1
                      1, 7, 0, 1};                     // one pixel of row 3, end of picture
  // Rows count from the bottom. The move starts at column 4 of row 2, behind the absolute run, and
  // lands on column 5 of row 3, the last column; the pixels it skips get no value from the stream.
  seeds.push_back({"rle8.bmp", bmpFile({40, 6, 4, 8, 1}, palette(256, 4), rle8)});
  // 4-bit run-length, 6 x 3: an encoded run of 5, an absolute run of 5 (3 bytes and a pad),
  // one of 4 (2 bytes, no pad), end of picture.
  const Bytes rle4 = {5, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 4, 0x9A, 0xBC, 0, 1};
  // Each byte holds two pixels, high half first, and an encoded run alternates between them: 5,
  // 0x12 gives 1 2 1 2 1. The absolute run of 5 gives 3 4 5 6 7 and leaves the last half byte
  // unused.
  seeds.push_back({"rle4.bmp", bmpFile({40, 6, 3, 4, 2}, palette(16, 4), rle4)});
  // Neither tables nor pixels: the file ends with its 54 bytes of headers.
  seeds.push_back({"compression4.bmp", bmpFile({40, 3, 2, 24, 4}, {}, {})});
  return seeds;
}

// [SECTION] GIF

struct GifImage {
  int width = 0, height = 0;
  // A code c stands for 2 << c entries: 0 for 2, 1 for 4, 7 for 256.
  int globalCode = -1;  // table size code, or -1 for no global table
  int localCode = -1;
  // Every index must fit in this many bits. GIF allows no value below 2, even for two colours.
  int minimumCodeSize = 2;
  unsigned colours = 4;                // indices used: 0 to colours - 1
  std::size_t codedPixels = SIZE_MAX;  // fewer than width x height: a short stream
  bool noisy = false;                  // indices from a generator rather than a pattern
};

// Entries are red, green, blue, without padding, so code 1 gives 4 entries in 12 bytes.
Bytes gifTable(int code) {
  Bytes b;
  for (int i = 0; i < (2 << code); ++i) {
    putU8(b, (i * 53 + 7) & 0xFF);
    putU8(b, (i * 29) & 0xFF);
    putU8(b, (200 - i * 11) & 0xFF);
  }
  return b;
}

Bytes gifFile(const GifImage& g) {
  Bytes b = {'G', 'I', 'F', '8', '7', 'a'};
  // The screen is larger than the image, which is placed at column 1, row 2 below. A 5 x 3 image
  // gets an 8 x 5 screen, with margins of 1 left, 2 right and 2 on top.
  putU16(b, static_cast<unsigned>(g.width + 3));
  putU16(b, static_cast<unsigned>(g.height + 2));
  // The top bit says that a table follows; the low three bits hold its size code.
  putU8(b, g.globalCode >= 0 ? 0x80u | static_cast<unsigned>(g.globalCode) : 0u);
  putU8(b, 0);
  putU8(b, 0);
  if (g.globalCode >= 0) append(b, gifTable(g.globalCode));
  // The image descriptor starts here: its marker, left, top, width, height and flags, then the
  // local table if there is one.
  putU8(b, 0x2C);
  putU16(b, 1);
  putU16(b, 2);
  putU16(b, static_cast<unsigned>(g.width));
  putU16(b, static_cast<unsigned>(g.height));
  putU8(b, g.localCode >= 0 ? 0x80u | static_cast<unsigned>(g.localCode) : 0u);
  if (g.localCode >= 0) append(b, gifTable(g.localCode));
  std::vector<std::uint8_t> indices;
  // A fixed start value keeps the noise, and so the file, the same on every run.
  std::uint32_t state = 12345;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      // The state wraps modulo 2^32. The index is taken from its upper half, since the low bits of
      // such a generator repeat after short periods.
      state = state * 214013 + 2531011;
      indices.push_back(
          static_cast<std::uint8_t>(g.noisy ? ((state >> 16) % g.colours) : patternIndex(x / 2, y, g.colours)));
    }
  // Only the coded indices are cut; the descriptor written above still claims the full width and
  // height.
  if (indices.size() > g.codedPixels) indices.resize(g.codedPixels);
  append(b, gifImageData(indices, g.minimumCodeSize));
  putU8(b, 0x3B);
  return b;
}

std::vector<std::pair<std::string, Bytes>> gifSeeds() {
  GifImage global{5, 3, 1, -1, 2, 4};
  // Both tables are present: indices go up to 7, which fits the local table of 8 entries but not
  // the global one of 4.
  GifImage local{6, 4, 1, 2, 3, 8};
  GifImage noTable{4, 4, -1, -1, 2, 4};
  GifImage wide{40, 16, 7, -1, 8, 256};
  // 48 pixels are claimed and 20 coded, so the stream ends 4 pixels into the third row.
  GifImage shortStream{8, 6, 1, -1, 2, 4, 20};
  GifImage full{64, 96, 3, -1, 4, 16};
  // Set by name because codedPixels stands before it in the struct and should keep its default.
  full.noisy = true;
  GifImage twoColours{9, 3, 0, -1, 2, 2};
  return {{"global4.gif", gifFile(global)},           {"local8.gif", gifFile(local)},
          {"no-table.gif", gifFile(noTable)},         {"codes-grow.gif", gifFile(wide)},
          {"short-stream.gif", gifFile(shortStream)}, {"dictionary-full.gif", gifFile(full)},
          {"two-colours.gif", gifFile(twoColours)}};
}

// [SECTION] PCX

struct PcxImage {
  int version = 5;
  int bits = 8;
  int planes = 1;
  // Position of the first pixel; the header stores corners, not sizes.
  int xMin = 0, yMin = 0;
  int width = 0, height = 0;
  bool endPalette = false;
};

Bytes pcxFile(const PcxImage& p) {
  const int perByte = 8 / p.bits;
  // Rounded up to whole bytes, then to an even number: 5 pixels of 4 bits take 3 bytes, so a line
  // has 4.
  int lineBytes = (p.width + perByte - 1) / perByte;
  lineBytes += lineBytes % 2;  // bytes per line are even
  Bytes b;
  putU8(b, 0x0A);
  putU8(b, static_cast<unsigned>(p.version));
  putU8(b, 1);
  putU8(b, static_cast<unsigned>(p.bits));
  putU16(b, static_cast<unsigned>(p.xMin));
  putU16(b, static_cast<unsigned>(p.yMin));
  // The far corner is inclusive: xMin 10 and width 10 give 19, and a reader must add 1 to the
  // difference to get the width back.
  putU16(b, static_cast<unsigned>(p.xMin + p.width - 1));
  putU16(b, static_cast<unsigned>(p.yMin + p.height - 1));
  putU16(b, 72);
  putU16(b, 72);
  // The 16-colour palette inside the header: 48 bytes, from offset 16 to 63.
  for (int i = 0; i < 16; ++i) {
    putU8(b, (i * 16) & 0xFF);
    putU8(b, (255 - i * 16) & 0xFF);
    putU8(b, (i * 40) & 0xFF);
  }
  putU8(b, 0);
  putU8(b, static_cast<unsigned>(p.planes));
  putU16(b, static_cast<unsigned>(lineBytes));
  // The header is 70 bytes long here and is filled up to 128, where the coded lines have to start.
  putU16(b, 1);
  while (b.size() < 128) putU8(b, 0);

  // Planes are stored line by line: the whole first line of plane 0, then that of plane 1 and so
  // on, before the next line begins.
  Bytes scan;
  for (int y = 0; y < p.height; ++y)
    for (int plane = 0; plane < p.planes; ++plane)
      for (int byteIndex = 0; byteIndex < lineBytes; ++byteIndex) {
        unsigned byte = 0;
        for (int k = 0; k < perByte; ++k) {
          const int x = byteIndex * perByte + k;
          // Long runs of one value, so the coder makes runs as well as single bytes.
          const unsigned sample = x < p.width ? patternIndex(x / 3 + plane, y, 1u << p.bits) : 0;
          // The leftmost pixel sits in the highest bits: at 2 bits the shifts are 6, 4, 2, 0.
          byte |= sample << ((perByte - 1 - k) * p.bits);
        }
        putU8(scan, byte);
      }
  append(b, pcxRuns(scan));
  if (p.endPalette) {
    // The marker 12 and 768 bytes of colours must be the last 769 bytes of the file, since readers
    // look for this palette from the end.
    putU8(b, 12);
    for (int i = 0; i < 256; ++i) {
      putU8(b, i);
      putU8(b, (i * 7) & 0xFF);
      putU8(b, 255 - i);
    }
  }
  return b;
}

// The values are version, bits, planes, xMin, yMin, width, height and endPalette. Bits times
// planes gives the depth: 1 x 4 is 16 colours, 8 x 3 is full colour.
std::vector<std::pair<std::string, Bytes>> pcxSeeds() {
  return {{"bits1-planes4.pcx", pcxFile({5, 1, 4, 0, 0, 10, 3, false})},
          {"bits2-planes1.pcx", pcxFile({5, 2, 1, 0, 0, 7, 2, false})},
          {"bits4-planes1.pcx", pcxFile({3, 4, 1, 0, 0, 5, 2, false})},
          {"bits8-end-palette.pcx", pcxFile({5, 8, 1, 0, 0, 6, 3, true})},
          {"bits8-planes3.pcx", pcxFile({5, 8, 3, 0, 0, 5, 2, false})},
          {"xmin10.pcx", pcxFile({5, 8, 1, 10, 4, 10, 2, true})}};
}

// [SECTION] JPEG

struct JpegImage {
  int width = 0, height = 0;
  int components = 3;       // 1 grey, 3 colour, 4 CMYK
  bool fullChroma = false;  // 4:4:4 instead of the default 4:2:0
  bool progressive = false;
  int restartInterval = 0;
  bool optimize = false;
};

Bytes jpegFile(const JpegImage& j) {
  // Samples are interleaved, the components of one pixel side by side, row after row from the top
  // without padding.
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(j.width) * j.height * j.components);
  for (int y = 0; y < j.height; ++y)
    for (int x = 0; x < j.width; ++x)
      for (int c = 0; c < j.components; ++c)
        samples[(static_cast<std::size_t>(y) * j.width + x) * j.components + c] =
            static_cast<std::uint8_t>((x * 23 + y * 11 + c * 80 + (x * y) % 13 * 9) & 0xFF);
  JpegOptions options;
  options.quality = 85;
  options.fullChroma = j.fullChroma;
  options.progressive = j.progressive;
  options.restartInterval = j.restartInterval;
  options.optimize = j.optimize;
  return compressJpeg(samples, j.width, j.height, j.components, options);
}

std::vector<std::pair<std::string, Bytes>> jpegSeeds() {
  Bytes colour = jpegFile({10, 4, 3});
  // Cut half way through the scan data of a larger picture, behind the start-of-scan marker.
  Bytes whole = jpegFile({40, 40, 3});
  // The loop keeps the last match. Inside scan data a 0xFF byte is followed by a zero or a restart
  // marker, so coded pixels cannot be taken for the start-of-scan marker.
  std::size_t scan = 0;
  for (std::size_t i = 0; i + 1 < whole.size(); ++i)
    if (whole[i] == 0xFF && whole[i + 1] == 0xDA) scan = i;
  // The midpoint between the marker and the end: a marker at 600 in a file of 1400 bytes cuts at
  // 1000. All headers stay whole, and the end marker is lost.
  Bytes cut(whole.begin(), whole.begin() + static_cast<long>((scan + whole.size()) / 2));
  return {{"grey30.jpg", jpegFile({30, 5, 1})},
          {"colour10.jpg", colour},
          {"colour-444.jpg", jpegFile({17, 9, 3, true})},
          {"progressive.jpg", jpegFile({16, 16, 3, false, true})},
          {"progressive-grey.jpg", jpegFile({9, 7, 1, false, true})},
          {"restarts.jpg", jpegFile({24, 24, 3, false, false, 1})},
          {"optimized-grey.jpg", jpegFile({12, 12, 1, false, false, 0, true})},
          {"cmyk.jpg", jpegFile({8, 8, 4})},
          {"cut-short.jpg", cut}};
}

// [SECTION] PNG, WebP, HEIF, TIFF, Netpbm, TGA (through their libraries' encoders)

PngOptions png(int colorType, int bitDepth, bool transparentKey = false) {
  // Colour types are PNG's own numbers: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGB with
  // alpha.
  PngOptions options;
  options.colorType = colorType;
  options.bitDepth = bitDepth;
  options.transparentKey = transparentKey;
  return options;
}

std::vector<std::pair<std::string, Bytes>> pngSeeds() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  const TestPicture rgb = patternPicture(7, 5);
  const TestPicture alpha = patternPicture(6, 4, false, true);
  const TestPicture deep = patternPicture(5, 3, true, true);
  seeds.push_back({"rgb8.png", pngFile(rgb)});
  seeds.push_back({"rgba8.png", pngFile(alpha, png(6, 8))});
  seeds.push_back({"rgba16.png", pngFile(deep, png(6, 16))});
  seeds.push_back({"rgb16.png", pngFile(deep, png(2, 16))});
  // Seven pixels leave part of the last byte of a row unused at small depths: 7 bits here, 28 at
  // depth 4, and 14 in the palette file of depth 2.
  seeds.push_back({"grey1.png", pngFile(rgb, png(0, 1))});
  seeds.push_back({"grey4.png", pngFile(rgb, png(0, 4))});
  seeds.push_back({"grey-alpha16.png", pngFile(deep, png(4, 16))});
  seeds.push_back({"palette2.png", pngFile(rgb, png(3, 2))});
  seeds.push_back({"palette8-trns.png", pngFile(alpha, png(3, 8, true))});
  seeds.push_back({"rgb-key.png", pngFile(rgb, png(2, 8, true))});
  PngOptions tagged;
  tagged.icc = iccProfile("p3");
  // Orientation 6 asks for a quarter turn clockwise, so the 7 x 5 picture is shown as 5 x 7.
  tagged.exif = exifOrientationBlock(6);
  seeds.push_back({"p3-orientation6.png", pngFile(rgb, tagged)});
  return seeds;
}

std::vector<std::pair<std::string, Bytes>> webpSeeds() {
  const TestPicture rgb = patternPicture(9, 6);
  const TestPicture alpha = patternPicture(8, 5, false, true);
  WebpOptions lossy;
  lossy.lossless = false;
  WebpOptions tagged;
  tagged.icc = iccProfile("p3");
  // Orientation 8 is the quarter turn the other way, and again swaps the sides, 9 x 6 to 6 x 9.
  tagged.exif = exifOrientationBlock(8, false);
  WebpOptions animated;
  animated.frames = 2;
  return {{"lossless.webp", webpFile(rgb)},
          {"lossy.webp", webpFile(rgb, lossy)},
          {"lossy-alpha.webp", webpFile(alpha, lossy)},
          {"lossless-alpha.webp", webpFile(alpha)},
          {"p3-orientation8.webp", webpFile(rgb, tagged)},
          {"animated.webp", webpFile(alpha, animated)}};
}

std::vector<std::pair<std::string, Bytes>> heifSeeds() {
  const TestPicture rgb = patternPicture(16, 12);
  const TestPicture alpha = patternPicture(8, 8, false, true);
  HeifOptions turned;
  turned.orientation = 6;
  turned.icc = iccProfile("p3");
  // AVIF seeds belong to this set because readHeif handles both file types.
  HeifOptions avif;
  avif.avif = true;
  return {{"plain.heic", heifFile(rgb)},
          {"alpha.heic", heifFile(alpha)},
          {"turned-p3.heic", heifFile(rgb, turned)},
          {"plain.avif", heifFile(rgb, avif)}};
}

std::vector<std::pair<std::string, Bytes>> tiffSeeds() {
  const TestPicture rgb = patternPicture(9, 7);
  const TestPicture deep = patternPicture(6, 5, true, true);
  TiffOptions grey;
  grey.grey = true;
  TiffOptions tiled;
  tiled.tiles = true;
  tiled.deflate = false;
  TiffOptions tagged;
  // Orientation 7 both mirrors and turns, so the stored 9 x 7 is shown as 7 x 9.
  tagged.orientation = 7;
  tagged.icc = iccProfile("p3");
  TiffOptions pages;
  pages.pages = 2;
  pages.bigTiff = true;
  return {{"rgb8.tif", tiffFile(rgb)},
          {"rgba16.tif", tiffFile(deep)},
          {"grey.tif", tiffFile(rgb, grey)},
          {"tiled.tif", tiffFile(deep, tiled)},
          {"orientation7-p3.tif", tiffFile(rgb, tagged)},
          {"bigtiff-two-pages.tif", tiffFile(rgb, pages)}};
}

std::vector<std::pair<std::string, Bytes>> netpbmSeeds() {
  const TestPicture rgb = patternPicture(7, 4);
  const TestPicture deep = patternPicture(5, 3, true);
  // The number is the digit behind the P: 1 to 3 are text, 4 to 6 binary. The last argument is the
  // highest sample value; above 255, as with 1000, a binary sample takes two bytes.
  return {{"plain.pbm", netpbmFile(rgb, 1)},         {"plain.pgm", netpbmFile(rgb, 2, 15)},
          {"plain.ppm", netpbmFile(rgb, 3)},         {"raw.pbm", netpbmFile(rgb, 4)},
          {"raw.pgm", netpbmFile(rgb, 5)},           {"raw.ppm", netpbmFile(rgb, 6)},
          {"raw16.ppm", netpbmFile(deep, 6, 65535)}, {"raw1000.pgm", netpbmFile(deep, 5, 1000)}};
}

std::vector<std::pair<std::string, Bytes>> tgaSeeds() {
  const TestPicture rgb = patternPicture(7, 5);
  const TestPicture alpha = patternPicture(6, 4, false, true);
  return {{"plain.tga", tgaFile(rgb, false)}, {"rle.tga", tgaFile(rgb, true)}, {"alpha-rle.tga", tgaFile(alpha, true)}};
}

// [SECTION] Database files

// One entry: the marker byte and a MiniPic record with links, orientation, name and levels.
Bytes databaseEntry(std::int32_t landscape, const char* name) {
  Bytes b;
  putU8(b, 0xFF);
  // The two links are filler and not null, so a loader that kept them instead of making its own
  // would produce a visibly broken list.
  putU32(b, 0x11111111);
  putU32(b, 0x22222222);
  putU32(b, static_cast<std::uint32_t>(landscape));
  Bytes field(kNameBytes, 0);
  // Stops one byte short of the field, so a long name is cut and the zero behind it stays as
  // terminator.
  for (std::size_t i = 0; name[i] != '\0' && i + 1 < kNameBytes; ++i) field[i] = static_cast<std::uint8_t>(name[i]);
  append(b, field);
  // landscape shifts the sequence, so the entries for 0, 1 and 7 differ in their levels too and a
  // mix-up between them shows.
  for (std::size_t i = 0; i < kLevelsBytes; ++i) putU8(b, (i * 7 + static_cast<std::size_t>(landscape)) & 0xFF);
  return b;
}

std::vector<std::pair<std::string, Bytes>> databaseSeeds() {
  Bytes one = databaseEntry(1, "beach.jpg");
  Bytes two = databaseEntry(0, "tower.bmp");
  append(two, databaseEntry(7, "field.pcx"));
  Bytes trailing = one;
  // The first extra byte is not the marker 0xFF, so the count of whole entries stays at one.
  append(trailing, {0x00, 0xFF, 0xFF});
  // The two entries together must be longer than 5000 bytes, or the end would lie before the
  // beginning.
  Bytes cut(two.begin(), two.begin() + static_cast<long>(two.size() - 5000));
  return {{"empty.qdb", {}},
          {"one-record.qdb", one},
          {"two-records.qdb", two},
          {"trailing-bytes.qdb", trailing},
          {"cut-short.qdb", cut}};
}

// [SECTION] main

bool writeSeeds(const std::filesystem::path& folder, const std::vector<std::pair<std::string, Bytes>>& seeds) {
  // This error is not looked at: without the folder the first file cannot be opened, and the check
  // of the stream below reports that.
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  for (const auto& [name, bytes] : seeds) {
    // Truncating lets a second run replace the files of the first. A seed without bytes still
    // leaves an empty file.
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "%s: cannot be written\n", (folder / name).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, Bytes>>>> sets = {
      {"bmp", bmpSeeds()},       {"gif", gifSeeds()},   {"pcx", pcxSeeds()},   {"jpeg", jpegSeeds()},
      {"png", pngSeeds()},       {"webp", webpSeeds()}, {"heif", heifSeeds()}, {"tiff", tiffSeeds()},
      {"netpbm", netpbmSeeds()}, {"tga", tgaSeeds()}};
  std::vector<std::pair<std::string, Bytes>> pictures;
  bool ok = true;
  for (const auto& [target, seeds] : sets) {
    // The write stands before ok, so one failed folder does not keep the others from being
    // written.
    ok = writeSeeds(root / target, seeds) && ok;
    // All pictures also go into one common folder, so file names must be unique across the
    // formats; a repeated name would replace the earlier file.
    pictures.insert(pictures.end(), seeds.begin(), seeds.end());
  }
  ok = writeSeeds(root / "load_picture", pictures) && writeSeeds(root / "database", databaseSeeds()) && ok;
  return ok ? 0 : 1;
}
