// Picture files made in memory, for the tests, the fuzz seeds and the benchmarks: one set of
// builders, each through the format's own encoder where there is one (libjpeg, libspng,
// libwebp, libheif, libtiff, stb_image_write) and byte by byte where the format is a few
// lines (BMP, GIF's LZW stream, PCX runs, Netpbm, EXIF blocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PixelImage;

using Bytes = std::vector<std::uint8_t>;

// [SECTION] bytes, little-endian
void putU8(Bytes& b, unsigned v);
void putU16(Bytes& b, unsigned v);
void putU32(Bytes& b, std::uint32_t v);
void append(Bytes& b, const Bytes& more);

// [SECTION] pictures to encode
// A picture of 8- or 16-bit samples: red, green, blue, alpha a pixel, rows top down.
struct TestPicture {
  int width = 0, height = 0;
  std::vector<std::uint16_t> rgba;  // 4 samples a pixel, 0 to 255 (or 65535 when deep)
  bool deep = false;
  std::uint16_t* at(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
  const std::uint16_t* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};
// A width x height picture whose every pixel differs from its neighbours, opaque unless
// alpha is set (then alpha varies too). deep: 16-bit samples.
TestPicture patternPicture(int width, int height, bool deep = false, bool alpha = false, unsigned seed = 0);
// The PixelImage pixels (blue, green, red, 0) that picture stands for: 16-bit samples rounded
// to 8, alpha composed over black.
std::vector<std::uint8_t> expectedPixels(const TestPicture& picture);
// A smooth picture with grain, like a photo, as a PixelImage from newPicture (installs the
// program's allocation pair first when none is installed).
PixelImage* makeStructuredPicture(int width, int height, unsigned seed);

// [SECTION] metadata
// EXIF data (a TIFF header and IFD 0) holding one orientation tag, 1 to 8, big- or
// little-endian; withHeader puts "Exif\0\0" in front, as JPEG stores it.
Bytes exifOrientationBlock(int orientation, bool bigEndian = true, bool withHeader = false);
// An ICC profile made by Little CMS: "p3" Display P3 primaries with the sRGB curve, "srgb",
// or "grey" (a grey profile of gamma 1.8).
Bytes iccProfile(const std::string& kind);

// [SECTION] BMP
Bytes bmpFileHeader(std::uint32_t pixelDataOffset);
Bytes bmpWindowsHeader(std::int32_t width, std::int32_t height, unsigned bits, std::uint32_t compression,
                       std::uint32_t pixelDataOffset);
Bytes bmpOs2Header(unsigned width, unsigned height, unsigned bits, std::uint32_t pixelDataOffset);
struct Rgb {
  std::uint8_t red, green, blue;
};
// An uncompressed 24-bit file with colour(x, y) at column x of row y from the top.
Bytes bmpFile(int width, int height, const std::function<Rgb(int, int)>& colour);
// A picture with some detail, so that different resamplings give different bytes.
Bytes detailedBmp(int width, int height, int seed = 0);
// picture written by our BMP writer.
Bytes bmpFileBytes(const PixelImage* picture);

// [SECTION] GIF and PCX coders
// The LZW code stream of indices in sub-blocks behind the minimum code size byte, ended by
// an empty sub-block; the dictionary starts over with a clear code when it is full.
Bytes gifImageData(const std::vector<std::uint8_t>& indices, int minimumCodeSize);
// PCX run-length codes of scan data.
Bytes pcxRuns(const Bytes& scan);

// [SECTION] JPEG (libjpeg)
struct JpegOptions {
  bool progressive = false;
  int colorSpace = 0;           // a J_COLOR_SPACE; 0: grey for 1 component, RGB for 3, CMYK for 4, else unknown
  const void* scans = nullptr;  // a jpeg_scan_info script of its own
  int scanCount = 0;
  int lumaSampling = 0;     // 0: the library's default; else the first component's factor
  bool fullChroma = false;  // 4:4:4
  int quality = 100;
  int restartInterval = 0;
  bool optimize = false;
  Bytes exif = {};  // an APP1 segment's payload ("Exif\0\0" and the TIFF data), or none
  Bytes icc = {};   // an ICC profile, written as APP2 segments, or none
};
// Compresses samples (components a pixel, rows top first, no padding).
Bytes compressJpeg(const std::vector<std::uint8_t>& samples, int width, int height, int components,
                   const JpegOptions& options = {});
// A width x height colour JPEG (baseline, quality 90) of smooth gradients with some grain,
// different for each seed: a stand-in for a photo.
Bytes photoJpeg(int width, int height, unsigned seed);
// A PixelImage's pixels as a baseline colour JPEG of the given quality.
Bytes jpegFileBytes(const PixelImage* picture, int quality);

// [SECTION] PNG (libspng)
struct PngOptions {
  int colorType = 2;            // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  int bitDepth = 8;             // 1, 2, 4, 8 or 16, as the colour type allows
  bool transparentKey = false;  // a tRNS chunk: one grey or RGB value, or palette alphas
  Bytes icc;
  Bytes exif;  // an eXIf chunk (TIFF data without "Exif\0\0")
};
// The picture as a PNG. Grey types take red as the grey; palette pictures index a palette
// of the picture's distinct colours (at most 2 to the bit depth of them).
Bytes pngFile(const TestPicture& picture, const PngOptions& options = {});

// [SECTION] WebP (libwebp)
struct WebpOptions {
  bool lossless = true;
  Bytes icc;
  Bytes exif;
  int frames = 1;  // more: an animation of that many frames (the first is the picture)
};
Bytes webpFile(const TestPicture& picture, const WebpOptions& options = {});
// What libwebp's own decoder gives for a file: the PixelImage pixels of its first frame,
// composed over black.
std::vector<std::uint8_t> webpDecodedPixels(const Bytes& file);

// [SECTION] HEIF and AVIF (libheif)
struct HeifOptions {
  bool avif = false;  // AV1 instead of HEVC
  bool lossless = false;
  int orientation = 1;  // written as the file's irot and imir boxes
  Bytes icc;
};
Bytes heifFile(const TestPicture& picture, const HeifOptions& options = {});

// [SECTION] TIFF (libtiff)
struct TiffOptions {
  int orientation = 1;
  Bytes icc;
  bool grey = false;
  bool deflate = true;
  bool tiles = false;
  bool bigTiff = false;
  int pages = 1;
};
Bytes tiffFile(const TestPicture& picture, const TiffOptions& options = {});

// [SECTION] Netpbm and TGA
// "P1" to "P6" with the given largest sample value (ignored for bitmaps); grey types take
// red as the grey, bitmaps black where red is below 128.
Bytes netpbmFile(const TestPicture& picture, int type, int maximum = 255);
// Through stb_image_write; rle: run-length encoded.
Bytes tgaFile(const TestPicture& picture, bool rle);
