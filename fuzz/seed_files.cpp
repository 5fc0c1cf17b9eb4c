// Writes the seed corpus of every fuzz target: small valid files of each variant the
// readers handle, made here rather than taken from anywhere, so the corpus is reproducible.
//   fuzz_seeds FOLDER   writes FOLDER/<target>/<variant>
//
// Index: byte builder, BMP, GIF (with an LZW coder), PCX (with its run-length coder), JPEG
// (through libjpeg), database files, main.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "database/minipic.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// [SECTION] Byte builder

void put8(Bytes& b, unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
void put16(Bytes& b, unsigned v) {
  put8(b, v & 0xFF);
  put8(b, (v >> 8) & 0xFF);
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A pattern of colour indices that varies along both axes.
unsigned patternIndex(int x, int y, unsigned colours) {
  return static_cast<unsigned>(x * 3 + y * 5 + (x * y) % 7) % colours;
}

// A palette of n entries of blue, green, red (and a fourth byte when entryBytes is 4).
Bytes palette(int n, int entryBytes) {
  Bytes b;
  for (int i = 0; i < n; ++i) {
    put8(b, (i * 37) & 0xFF);
    put8(b, (i * 91 + 17) & 0xFF);
    put8(b, (255 - i * 13) & 0xFF);
    if (entryBytes == 4) put8(b, 0);
  }
  return b;
}

// [SECTION] BMP

struct BmpHeader {
  int infoSize = 40;  // 40 Windows, 12 OS/2
  std::int32_t width = 0;
  std::int32_t height = 0;
  int bits = 24;
  std::uint32_t compression = 0;
};

// File header, info header, then what follows it (palette or masks) and the pixel data.
Bytes bmpFile(const BmpHeader& h, const Bytes& tables, const Bytes& data) {
  Bytes b;
  const std::uint32_t offset = 14 + static_cast<std::uint32_t>(h.infoSize + tables.size());
  b.push_back('B');
  b.push_back('M');
  put32(b, offset + static_cast<std::uint32_t>(data.size()));
  put32(b, 0);
  put32(b, offset);
  put32(b, static_cast<std::uint32_t>(h.infoSize));
  if (h.infoSize == 12) {
    put16(b, static_cast<unsigned>(h.width));
    put16(b, static_cast<unsigned>(h.height));
    put16(b, 1);
    put16(b, static_cast<unsigned>(h.bits));
  } else {
    put32(b, static_cast<std::uint32_t>(h.width));
    put32(b, static_cast<std::uint32_t>(h.height));
    put16(b, 1);
    put16(b, static_cast<unsigned>(h.bits));
    put32(b, h.compression);
    for (int i = 0; i < 5; ++i) put32(b, 0);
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
          const unsigned index = x + k < width ? patternIndex(x + k, y, 1u << bits) : 0;
          byte |= index << ((perByte - 1 - k) * bits);
        }
        put8(row, byte);
      }
    } else {
      for (int x = 0; x < width; ++x) {
        const unsigned v = patternIndex(x, y, 251) * 263 + static_cast<unsigned>(x);
        if (bits == 16) put16(row, v & 0xFFFF);
        if (bits == 24) {
          put8(row, v & 0xFF);
          put8(row, (v >> 3) & 0xFF);
          put8(row, (v * 7) & 0xFF);
        }
        if (bits == 32) put32(row, v * 2654435761u);
      }
    }
    while (row.size() % 4 != 0) put8(row, 0);
    append(b, row);
  }
  return b;
}

Bytes masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  Bytes b;
  put32(b, red);
  put32(b, green);
  put32(b, blue);
  return b;
}

std::vector<std::pair<std::string, Bytes>> bmpSeeds() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  for (int bits : {1, 4, 8}) {
    BmpHeader h{40, 13, 3, bits, 0};
    seeds.push_back({"pal" + std::to_string(bits) + ".bmp",
                     bmpFile(h, palette(1 << bits, 4), bmpRows(13, 3, bits))});
  }
  // A short palette: 16 entries listed for an 8-bit picture.
  seeds.push_back({"pal8-16colours.bmp", bmpFile({40, 6, 2, 8, 0}, palette(16, 4), [] {
                     Bytes rows;
                     for (int y = 0; y < 2; ++y)
                       for (int x = 0; x < 8; ++x) put8(rows, x < 6 ? (x + y) % 16 : 0);
                     return rows;
                   }())});
  seeds.push_back({"os2-pal8.bmp", bmpFile({12, 5, 3, 8, 0}, palette(256, 3), bmpRows(5, 3, 8))});
  seeds.push_back({"os2-rgb24.bmp", bmpFile({12, 3, 2, 24, 0}, {}, bmpRows(3, 2, 24))});
  for (int bits : {16, 24, 32})
    seeds.push_back({"rgb" + std::to_string(bits) + ".bmp",
                     bmpFile({40, 5, 3, bits, 0}, {}, bmpRows(5, 3, bits))});
  seeds.push_back({"bitfields565.bmp",
                   bmpFile({40, 5, 3, 16, 3}, masks(0xF800, 0x07E0, 0x001F), bmpRows(5, 3, 16))});
  seeds.push_back({"bitfields32.bmp", bmpFile({40, 3, 3, 32, 3}, masks(0xFF0000, 0xFF00, 0xFF),
                                              bmpRows(3, 3, 32))});

  // 8-bit run-length, 6 x 4: encoded runs, absolute runs (odd, so padded, and even), end of
  // line at column 0 and elsewhere, a move, end of picture.
  const Bytes rle8 = {3, 1, 0, 3, 2, 3, 4, 0, 0, 0,  // row 0, then end of line at column 0
                      2, 5, 0, 0,                     // row 1: two pixels, end of line
                      0, 4, 8, 9, 10, 11,             // row 2: an absolute run of 4
                      0, 2, 1, 1,                     // move right 1 and up 1
                      1, 7, 0, 1};                    // one pixel of row 3, end of picture
  seeds.push_back({"rle8.bmp", bmpFile({40, 6, 4, 8, 1}, palette(256, 4), rle8)});
  // 4-bit run-length, 6 x 3: an encoded run of 5, an absolute run of 5 (3 bytes and a pad),
  // one of 4 (2 bytes, no pad), end of picture.
  const Bytes rle4 = {5, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 4, 0x9A, 0xBC, 0, 1};
  seeds.push_back({"rle4.bmp", bmpFile({40, 6, 3, 4, 2}, palette(16, 4), rle4)});
  seeds.push_back({"compression4.bmp", bmpFile({40, 3, 2, 24, 4}, {}, {})});
  return seeds;
}

// [SECTION] GIF

// Packs codes least significant bit first.
struct BitWriter {
  Bytes bytes;
  std::uint32_t buffer = 0;
  int used = 0;
  void write(unsigned code, int width) {
    buffer |= code << used;
    used += width;
    while (used >= 8) {
      put8(bytes, buffer & 0xFF);
      buffer >>= 8;
      used -= 8;
    }
  }
  void flush() {
    if (used > 0) put8(bytes, buffer & 0xFF);
    buffer = 0;
    used = 0;
  }
};

// The LZW code stream of indices, in sub-blocks, ended by an empty sub-block. The coder
// grows the code width as the decoder will, and starts over with a clear code when the
// dictionary is full.
Bytes lzwImageData(const std::vector<std::uint8_t>& indices, int minimumCodeSize) {
  const unsigned clear = 1u << minimumCodeSize;
  const unsigned end = clear + 1;
  std::map<std::pair<unsigned, unsigned>, unsigned> dictionary;
  unsigned next = end + 1;
  int width = minimumCodeSize + 1;
  BitWriter bits;
  bits.write(clear, width);
  bool havePrefix = false;
  unsigned prefix = 0;
  for (std::uint8_t k : indices) {
    if (!havePrefix) {
      prefix = k;
      havePrefix = true;
      continue;
    }
    auto found = dictionary.find({prefix, k});
    if (found != dictionary.end()) {
      prefix = found->second;
      continue;
    }
    bits.write(prefix, width);
    if (next < 4096) {
      dictionary[{prefix, k}] = next++;
      if (next > (1u << width) && width < 12) ++width;
    } else {
      bits.write(clear, width);
      dictionary.clear();
      next = end + 1;
      width = minimumCodeSize + 1;
    }
    prefix = k;
  }
  if (havePrefix) bits.write(prefix, width);
  bits.write(end, width);
  bits.flush();

  Bytes b;
  put8(b, static_cast<unsigned>(minimumCodeSize));
  for (std::size_t at = 0; at < bits.bytes.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, bits.bytes.size() - at);
    put8(b, static_cast<unsigned>(n));
    b.insert(b.end(), bits.bytes.begin() + static_cast<long>(at),
             bits.bytes.begin() + static_cast<long>(at + n));
  }
  put8(b, 0);
  return b;
}

struct GifImage {
  int width = 0, height = 0;
  int globalCode = -1;  // table size code, or -1 for no global table
  int localCode = -1;
  int minimumCodeSize = 2;
  unsigned colours = 4;  // indices used: 0 to colours - 1
  std::size_t codedPixels = SIZE_MAX;  // fewer than width x height: a short stream
  bool noisy = false;  // indices from a generator rather than a pattern
};

Bytes gifTable(int code) {
  Bytes b;
  for (int i = 0; i < (2 << code); ++i) {
    put8(b, (i * 53 + 7) & 0xFF);
    put8(b, (i * 29) & 0xFF);
    put8(b, (200 - i * 11) & 0xFF);
  }
  return b;
}

Bytes gifFile(const GifImage& g) {
  Bytes b = {'G', 'I', 'F', '8', '7', 'a'};
  put16(b, static_cast<unsigned>(g.width + 3));
  put16(b, static_cast<unsigned>(g.height + 2));
  put8(b, g.globalCode >= 0 ? 0x80u | static_cast<unsigned>(g.globalCode) : 0u);
  put8(b, 0);
  put8(b, 0);
  if (g.globalCode >= 0) append(b, gifTable(g.globalCode));
  put8(b, 0x2C);
  put16(b, 1);
  put16(b, 2);
  put16(b, static_cast<unsigned>(g.width));
  put16(b, static_cast<unsigned>(g.height));
  put8(b, g.localCode >= 0 ? 0x80u | static_cast<unsigned>(g.localCode) : 0u);
  if (g.localCode >= 0) append(b, gifTable(g.localCode));
  std::vector<std::uint8_t> indices;
  std::uint32_t state = 12345;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      state = state * 214013 + 2531011;
      indices.push_back(static_cast<std::uint8_t>(
          g.noisy ? ((state >> 16) % g.colours) : patternIndex(x / 2, y, g.colours)));
    }
  if (indices.size() > g.codedPixels) indices.resize(g.codedPixels);
  append(b, lzwImageData(indices, g.minimumCodeSize));
  put8(b, 0x3B);
  return b;
}

std::vector<std::pair<std::string, Bytes>> gifSeeds() {
  GifImage global{5, 3, 1, -1, 2, 4};
  GifImage local{6, 4, 1, 2, 3, 8};
  GifImage noTable{4, 4, -1, -1, 2, 4};
  GifImage wide{40, 16, 7, -1, 8, 256};
  GifImage shortStream{8, 6, 1, -1, 2, 4, 20};
  GifImage full{64, 96, 3, -1, 4, 16};
  full.noisy = true;
  GifImage twoColours{9, 3, 0, -1, 2, 2};
  return {{"global4.gif", gifFile(global)},   {"local8.gif", gifFile(local)},
          {"no-table.gif", gifFile(noTable)}, {"codes-grow.gif", gifFile(wide)},
          {"short-stream.gif", gifFile(shortStream)},
          {"dictionary-full.gif", gifFile(full)}, {"two-colours.gif", gifFile(twoColours)}};
}

// [SECTION] PCX

struct PcxImage {
  int version = 5;
  int bits = 8;
  int planes = 1;
  int xMin = 0, yMin = 0;
  int width = 0, height = 0;
  bool endPalette = false;
};

// Run-length codes of the scan data: runs of up to 63 equal bytes, and single bytes that
// would read as a run count written as runs of one.
Bytes pcxRuns(const Bytes& scan) {
  Bytes b;
  for (std::size_t i = 0; i < scan.size();) {
    std::size_t run = 1;
    while (i + run < scan.size() && run < 63 && scan[i + run] == scan[i]) ++run;
    if (run > 1 || (scan[i] & 0xC0) == 0xC0) put8(b, 0xC0u | static_cast<unsigned>(run));
    put8(b, scan[i]);
    i += run;
  }
  return b;
}

Bytes pcxFile(const PcxImage& p) {
  const int perByte = 8 / p.bits;
  int lineBytes = (p.width + perByte - 1) / perByte;
  lineBytes += lineBytes % 2;  // bytes per line are even
  Bytes b;
  put8(b, 0x0A);
  put8(b, static_cast<unsigned>(p.version));
  put8(b, 1);
  put8(b, static_cast<unsigned>(p.bits));
  put16(b, static_cast<unsigned>(p.xMin));
  put16(b, static_cast<unsigned>(p.yMin));
  put16(b, static_cast<unsigned>(p.xMin + p.width - 1));
  put16(b, static_cast<unsigned>(p.yMin + p.height - 1));
  put16(b, 72);
  put16(b, 72);
  for (int i = 0; i < 16; ++i) {
    put8(b, (i * 16) & 0xFF);
    put8(b, (255 - i * 16) & 0xFF);
    put8(b, (i * 40) & 0xFF);
  }
  put8(b, 0);
  put8(b, static_cast<unsigned>(p.planes));
  put16(b, static_cast<unsigned>(lineBytes));
  put16(b, 1);
  while (b.size() < 128) put8(b, 0);

  Bytes scan;
  for (int y = 0; y < p.height; ++y)
    for (int plane = 0; plane < p.planes; ++plane)
      for (int byteIndex = 0; byteIndex < lineBytes; ++byteIndex) {
        unsigned byte = 0;
        for (int k = 0; k < perByte; ++k) {
          const int x = byteIndex * perByte + k;
          // Long runs of one value, so the coder makes runs as well as single bytes.
          const unsigned sample = x < p.width ? patternIndex(x / 3 + plane, y, 1u << p.bits) : 0;
          byte |= sample << ((perByte - 1 - k) * p.bits);
        }
        put8(scan, byte);
      }
  append(b, pcxRuns(scan));
  if (p.endPalette) {
    put8(b, 12);
    for (int i = 0; i < 256; ++i) {
      put8(b, i);
      put8(b, (i * 7) & 0xFF);
      put8(b, 255 - i);
    }
  }
  return b;
}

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
  int components = 3;  // 1 grey, 3 colour, 4 CMYK
  bool fullChroma = false;  // 4:4:4 instead of the default 4:2:0
  bool progressive = false;
  int restartInterval = 0;
  bool optimize = false;
};

Bytes jpegFile(const JpegImage& j) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(j.width);
  cinfo.image_height = static_cast<JDIMENSION>(j.height);
  cinfo.input_components = j.components;
  cinfo.in_color_space = j.components == 1 ? JCS_GRAYSCALE : j.components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  if (j.fullChroma) cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
  if (j.progressive) jpeg_simple_progression(&cinfo);
  cinfo.restart_interval = static_cast<unsigned>(j.restartInterval);
  cinfo.optimize_coding = j.optimize ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(j.width * j.components));
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < j.width; ++x)
      for (int c = 0; c < j.components; ++c)
        row[static_cast<std::size_t>(x * j.components + c)] =
            static_cast<JSAMPLE>((x * 23 + y * 11 + c * 80 + (x * y) % 13 * 9) & 0xFF);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes b(out, out + outSize);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return b;
}

std::vector<std::pair<std::string, Bytes>> jpegSeeds() {
  Bytes colour = jpegFile({10, 4, 3});
  // Cut half way through the scan data of a larger picture, behind the start-of-scan marker.
  Bytes whole = jpegFile({40, 40, 3});
  std::size_t scan = 0;
  for (std::size_t i = 0; i + 1 < whole.size(); ++i)
    if (whole[i] == 0xFF && whole[i + 1] == 0xDA) scan = i;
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

// [SECTION] Database files

// One entry: the marker byte and a MiniPic record with links, orientation, name and levels.
Bytes databaseEntry(std::int32_t landscape, const char* name) {
  Bytes b;
  put8(b, 0xFF);
  put32(b, 0x11111111);
  put32(b, 0x22222222);
  put32(b, static_cast<std::uint32_t>(landscape));
  Bytes field(kNameBytes, 0);
  for (std::size_t i = 0; name[i] != '\0' && i + 1 < kNameBytes; ++i)
    field[i] = static_cast<std::uint8_t>(name[i]);
  append(b, field);
  for (std::size_t i = 0; i < kLevelsBytes; ++i) put8(b, (i * 7 + static_cast<std::size_t>(landscape)) & 0xFF);
  return b;
}

std::vector<std::pair<std::string, Bytes>> databaseSeeds() {
  Bytes one = databaseEntry(1, "beach.jpg");
  Bytes two = databaseEntry(0, "tower.bmp");
  append(two, databaseEntry(7, "field.pcx"));
  Bytes trailing = one;
  append(trailing, {0x00, 0xFF, 0xFF});
  Bytes cut(two.begin(), two.begin() + static_cast<long>(two.size() - 5000));
  return {{"empty.qdb", {}},
          {"one-record.qdb", one},
          {"two-records.qdb", two},
          {"trailing-bytes.qdb", trailing},
          {"cut-short.qdb", cut}};
}

// [SECTION] main

bool writeSeeds(const std::filesystem::path& folder,
                const std::vector<std::pair<std::string, Bytes>>& seeds) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  for (const auto& [name, bytes] : seeds) {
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
  const auto bmp = bmpSeeds();
  const auto gif = gifSeeds();
  const auto pcx = pcxSeeds();
  const auto jpeg = jpegSeeds();
  std::vector<std::pair<std::string, Bytes>> pictures;
  for (const auto* set : {&bmp, &gif, &pcx, &jpeg}) pictures.insert(pictures.end(), set->begin(), set->end());
  const bool ok = writeSeeds(root / "bmp", bmp) && writeSeeds(root / "gif", gif) &&
                  writeSeeds(root / "pcx", pcx) && writeSeeds(root / "jpeg", jpeg) &&
                  writeSeeds(root / "load_picture", pictures) &&
                  writeSeeds(root / "database", databaseSeeds());
  return ok ? 0 : 1;
}
