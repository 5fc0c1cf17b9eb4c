// The shared picture file builders.
//
// Index: bytes, pictures, metadata, BMP, GIF and PCX coders, JPEG, PNG, WebP, HEIF, TIFF,
// Netpbm and TGA.
#include "tests/builders/picture_builders.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include <jpeglib.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <spng.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "common/aligned_buffer.h"
#include "imagefile/codecs.h"
#include "imagefile/pixel_image.h"
#include "imagefile/sample_rules.h"
#include "imagefile/tiff_io.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

// [SECTION] bytes

void putU8(Bytes& b, unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
// Low byte first whatever the host's order: 0x1234 is stored as 34 12. putU32 builds on this, so
// 0x01020304 becomes 04 03 02 01.
void putU16(Bytes& b, unsigned v) {
  putU8(b, v & 0xFF);
  putU8(b, (v >> 8) & 0xFF);
}
void putU32(Bytes& b, std::uint32_t v) {
  putU16(b, v & 0xFFFF);
  putU16(b, v >> 16);
}
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

namespace {

// Deep samples are scaled down with rounding. The others are expected to lie in 0 to 255 already,
// as patternPicture makes them, so the cast loses nothing.
std::uint8_t to8(const TestPicture& p, std::uint16_t v) {
  return p.deep ? roundSampleTo8(v, 65535) : static_cast<std::uint8_t>(v);
}

// The picture's samples at 8 bits (alpha kept, not composed), 4 a pixel.
std::vector<std::uint8_t> rgba8(const TestPicture& p) {
  std::vector<std::uint8_t> out(p.rgba.size());
  for (std::size_t i = 0; i < p.rgba.size(); ++i) out[i] = to8(p, p.rgba[i]);
  return out;
}

}  // namespace

// [SECTION] pictures

TestPicture patternPicture(int width, int height, bool deep, bool alpha, unsigned seed) {
  // Samples depend on the arguments alone, so a test can make the same picture twice. Red rises
  // from left to right, green from top to bottom, and blue is scattered.
  TestPicture p;
  p.width = width;
  p.height = height;
  p.deep = deep;
  p.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  const unsigned top = deep ? 65535 : 255;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint16_t* s = p.at(x, y);
      const unsigned k = static_cast<unsigned>(x * 37 + y * 91) + seed * 13;
      // A width of 1 divides by 1 instead of 0. top / 255 is 257 for deep pictures and 1
      // otherwise, so the last column reaches the full 65535 or 255.
      const unsigned red = (x * 255 / (width > 1 ? width - 1 : 1)) * (top / 255);
      // The shift of up to 250 gives deep reds a low byte of their own; without it they would be
      // plain multiples of 257. Subtracting above 300 and adding below keeps them in range: 65535
      // falls to 65285 at the lowest and 0 rises to 250 at the highest.
      s[0] = static_cast<std::uint16_t>(deep ? (red > 300 ? red - k % 251 : red + k % 251) : red);
      s[1] = static_cast<std::uint16_t>((y * 255 / (height > 1 ? height - 1 : 1)) * (top / 255));
      s[2] = static_cast<std::uint16_t>(((k * 2654435761u) >> 16) % (top + 1));
      // Without alpha the pixel is opaque. With it, column 5 of the first row gets (5 * 53 + 17) %
      // 256 = 26 in an 8-bit picture.
      s[3] = static_cast<std::uint16_t>(alpha ? ((x + 2 * y) * 53 + 17) % (top + 1) : top);
    }
  return p;
}

// Samples are reduced to 8 bits first and then go through putPixel, which comes from the program's
// own sample rules, so a change to those rules changes this expectation too.
std::vector<std::uint8_t> expectedPixels(const TestPicture& picture) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(picture.width) * picture.height * 4);
  const std::vector<std::uint8_t> s = rgba8(picture);
  for (std::size_t i = 0; i < out.size(); i += 4) putPixel(&out[i], s[i], s[i + 1], s[i + 2], s[i + 3]);
  return out;
}

PixelImage* makeStructuredPicture(int width, int height, unsigned seed) {
  // The program's pair unless a pair is installed; once, so pictures may be made on
  // several threads at a time.
  static const bool hooked =
      installedAllocate() != nullptr || (setAllocationHooks(alignedAllocate, alignedRelease), true);
  (void)hooked;
  // Needs the allocation hooks set above. The caller gets null if this fails.
  PixelImage* picture = newPicture(width, height);
  if (picture == nullptr) return nullptr;
  std::uint32_t noise = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      std::uint8_t* p = picture->pixels + (static_cast<std::size_t>(y) * width + x) * 4;
      const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
      // Five high bits of the generator, 0 to 31, become a grain of -16 to 15, shared by the three
      // channels of the pixel.
      const int grain = static_cast<int>((noise >> 24) & 31) - 16;
      auto channel = [&](double v) {
        // The grain can push a channel out of range, so it is clamped before the cast: 0.0 with a
        // grain of -16 gives 0, where a bare cast would wrap to 240.
        const int c = static_cast<int>(v * 255.0) + grain;
        return static_cast<std::uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c);
      };
      p[0] = channel(0.5 + 0.5 * std::sin(6.0 * fx + seed));
      p[1] = channel(fy);
      p[2] = channel(0.5 + 0.5 * std::cos(4.0 * (fx + fy) + seed * 0.7));
      p[3] = 0;
    }
  }
  return picture;
}

// [SECTION] metadata

Bytes exifOrientationBlock(int orientation, bool bigEndian, bool withHeader) {
  // Builds a minimal TIFF structure: 8 header bytes, a 2-byte count, one 12-byte entry and a
  // 4-byte link, 26 in all, or 32 with the Exif prefix. The offset 8 counts from the byte-order
  // mark, not from the prefix, so it holds in both forms.
  Bytes b;
  if (withHeader) b = {'E', 'x', 'i', 'f', 0, 0};
  auto u16 = [&](unsigned v) {
    if (bigEndian) {
      putU8(b, v >> 8);
      putU8(b, v & 0xFF);
    } else {
      putU16(b, v);
    }
  };
  auto u32 = [&](std::uint32_t v) {
    if (bigEndian) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      putU32(b, v);
    }
  };
  const std::uint8_t order = bigEndian ? 'M' : 'I';
  putU8(b, order);
  putU8(b, order);
  u16(42);
  u32(8);       // IFD 0 right behind the header
  u16(1);       // one entry
  u16(0x0112);  // Orientation
  u16(3);       // SHORT
  u32(1);
  // A SHORT takes the first two bytes of the 4-byte value field in either byte order, so u32 would
  // put a big-endian value in the wrong half. The orientation is not checked, which lets a test
  // write one outside 1 to 8.
  u16(static_cast<unsigned>(orientation));
  u16(0);  // the value field's other half
  u32(0);  // no next IFD
  return b;
}

// Kinds other than "p3" and "grey" give sRGB. If the profile cannot be built or saved, the result
// is empty.
Bytes iccProfile(const std::string& kind) {
  cmsHPROFILE profile = nullptr;
  // Parameters of lcms curve type 4 in the order gamma, a, b, c, d: (a * X + b) ^ gamma from d
  // upwards and c * X below it, which is the sRGB curve.
  const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
  const cmsCIExyY d65 = {0.3127, 0.3290, 1};
  if (kind == "p3") {
    const cmsCIExyYTRIPLE p3 = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    profile = cmsCreateRGBProfile(&d65, &p3, curves);
  } else if (kind == "grey") {
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
    profile = cmsCreateGrayProfile(&d65, gamma);
    cmsFreeToneCurve(gamma);
  } else {
    profile = cmsCreate_sRGBProfile();
  }
  // The profile holds its own copy of the curve, so this can go before the profile is saved.
  cmsFreeToneCurve(curve);
  Bytes bytes;
  cmsUInt32Number size = 0;
  // With a null buffer lcms only reports the size; the second call fills the buffer.
  if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
  }
  if (profile != nullptr) cmsCloseProfile(profile);
  return bytes;
}

// [SECTION] BMP

Bytes bmpFileHeader(std::uint32_t pixelDataOffset) {
  // These 14 bytes open both kinds of BMP, and pixelDataOffset counts from their start: without a
  // palette it is 14 + 40 = 54 behind a Windows header and 14 + 12 = 26 behind an OS/2 one.
  Bytes b = {'B', 'M'};
  putU32(b, 0);  // file size: not examined
  putU32(b, 0);  // reserved
  putU32(b, pixelDataOffset);
  return b;
}

Bytes bmpWindowsHeader(std::int32_t width, std::int32_t height, unsigned bits, std::uint32_t compression,
                       std::uint32_t pixelDataOffset) {
  // Sizes are written as their bit patterns, so a negative height, which in BMP means rows stored
  // top down, comes through intact. Palette and pixels are for the caller to append.
  Bytes b = bmpFileHeader(pixelDataOffset);
  putU32(b, 40);
  putU32(b, static_cast<std::uint32_t>(width));
  putU32(b, static_cast<std::uint32_t>(height));
  putU16(b, 1);
  putU16(b, bits);
  putU32(b, compression);
  // Image size, two resolutions, colours used and important colours. Zero colours used stands for
  // the full palette of the bit depth.
  for (int i = 0; i < 5; ++i) putU32(b, 0);
  return b;
}

Bytes bmpOs2Header(unsigned width, unsigned height, unsigned bits, std::uint32_t pixelDataOffset) {
  // Width and height are 16-bit fields in this header, so putU16 drops whatever lies above 65535.
  Bytes b = bmpFileHeader(pixelDataOffset);
  putU32(b, 12);
  putU16(b, width);
  putU16(b, height);
  putU16(b, 1);
  putU16(b, bits);
  return b;
}

Bytes bmpFile(int width, int height, const std::function<Rgb(int, int)>& colour) {
  // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, rowBytes is (15 + 3) / 4 * 4
  // = 16, and one zero is added to each row.
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  Bytes b = bmpWindowsHeader(width, height, 24, 0, 54);
  // bmpFileHeader left the size at 0, so it is patched in at offset 2, right behind the two
  // letters.
  const std::uint32_t size = 54 + static_cast<std::uint32_t>(rowBytes * height);
  std::memcpy(&b[2], &size, 4);  // little-endian machine, as every test machine is
  // A positive height means the bottom row is stored first, so colour is asked for rows in falling
  // y.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      b.insert(b.end(), {c.blue, c.green, c.red});
    }
    for (int p = width * 3; p < rowBytes; ++p) b.push_back(0);
  }
  return b;
}

Bytes detailedBmp(int width, int height, int seed) {
  return bmpFile(width, height, [seed](int x, int y) {
    // The casts keep the low 8 bits, so the ramps wrap around. The seed shifts red and green but
    // not blue.
    return Rgb{static_cast<std::uint8_t>(x * 7 + y * 3 + seed), static_cast<std::uint8_t>(x * y + seed),
               static_cast<std::uint8_t>((x ^ y) * 5)};
  });
}

// Runs the program's own BMP writer on a temporary file and reads the result back. It is empty if
// the file cannot be made or if writing fails.
Bytes bmpFileBytes(const PixelImage* picture) {
  Bytes bytes;
  std::FILE* stream = std::tmpfile();
  if (stream == nullptr) return bytes;
  // fflush brings out errors still waiting in the stream's buffer, and the rewind is required
  // between writing and reading one stream.
  if (writeBmp(stream, picture) && std::fflush(stream) == 0) {
    std::rewind(stream);
    int c;
    while ((c = std::fgetc(stream)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
  }
  std::fclose(stream);
  return bytes;
}

// [SECTION] GIF and PCX coders

namespace {

// Packs codes least significant bit first.
struct BitWriter {
  Bytes bytes;
  std::uint32_t buffer = 0;
  // Bits waiting in buffer. Fewer than 8 are left between writes, so a 12-bit GIF code shifted by
  // this still fits in 32 bits.
  int used = 0;
  void write(unsigned code, int width) {
    // Traced with the 3-bit codes 4, 1 and 5: buffer becomes 4, then 12, then 332 with 9 bits
    // used, so 0x4C goes out and a single 1 bit stays behind.
    buffer |= code << used;
    used += width;
    while (used >= 8) {
      putU8(bytes, buffer & 0xFF);
      buffer >>= 8;
      used -= 8;
    }
  }
  // Fills the last byte up with zero bits. Without this call after the final code, up to 7 bits
  // would be lost.
  void flush() {
    if (used > 0) putU8(bytes, buffer & 0xFF);
    buffer = 0;
    used = 0;
  }
};

}  // namespace

// Each index must be below 1 << minimumCodeSize, because the two codes from there on mean clear
// and end. The single index 1 at size 2 becomes the codes 4, 1 and 5 in 3 bits each, and the bytes
// 02 02 4C 01 00.
Bytes gifImageData(const std::vector<std::uint8_t>& indices, int minimumCodeSize) {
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
    // While prefix plus k is a known string, the match grows and nothing is written. The first
    // index that breaks it sends the prefix out, adds the longer string and starts the next match.
    auto found = dictionary.find({prefix, k});
    if (found != dictionary.end()) {
      prefix = found->second;
      continue;
    }
    bits.write(prefix, width);
    if (next < 4096) {
      dictionary[{prefix, k}] = next++;
      // The width grows as soon as a code that needs it is assigned. At size 2 the first free code
      // is 6: assigning 6 and 7 keeps 3 bits, while assigning 8 makes next 9, above 8, and the
      // width 4.
      if (next > (1u << width) && width < 12) ++width;
    } else {
      // The codes up to 4095 are used up. The clear code still goes out at the old width; then
      // dictionary, next and width restart together, as a decoder's do once it reads that code.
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
  putU8(b, static_cast<unsigned>(minimumCodeSize));
  // A sub-block has its length in one byte, so it holds at most 255: 300 bytes become blocks of
  // 255 and 45. The zero length after the loop ends the data.
  for (std::size_t at = 0; at < bits.bytes.size(); at += 255) {
    const std::size_t n = bits.bytes.size() - at < 255 ? bits.bytes.size() - at : 255;
    putU8(b, static_cast<unsigned>(n));
    b.insert(b.end(), bits.bytes.begin() + static_cast<long>(at), bits.bytes.begin() + static_cast<long>(at + n));
  }
  putU8(b, 0);
  return b;
}

// Runs go across line ends if scan holds several lines, so pass one line at a time where runs must
// stop there.
Bytes pcxRuns(const Bytes& scan) {
  Bytes b;
  for (std::size_t i = 0; i < scan.size();) {
    std::size_t run = 1;
    while (i + run < scan.size() && run < 63 && scan[i + run] == scan[i]) ++run;
    // A byte with both top bits set would read as a count, so even a single one needs a count in
    // front: C5 becomes C1 C5, while a lone 20 stays as it is. The count has 6 bits, so 70 bytes
    // of 20 become FF 20 C7 20.
    if (run > 1 || (scan[i] & 0xC0) == 0xC0) putU8(b, 0xC0u | static_cast<unsigned>(run));
    putU8(b, scan[i]);
    i += run;
  }
  return b;
}

// [SECTION] JPEG

Bytes compressJpeg(const std::vector<std::uint8_t>& samples, int width, int height, int components,
                   const JpegOptions& options) {
  // The order of calls matters: the error handler before the create call, the input colour space
  // before jpeg_set_defaults, which derives the file's colour space from it, and the options after
  // that, since it resets them. libjpeg's standard handler ends the process on a fatal error, so
  // no failure is returned.
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // Starting from a null pointer, libjpeg allocates and grows the buffer itself. out and outSize
  // are final only after jpeg_finish_compress, and freeing the buffer is left to this function.
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = options.colorSpace != 0 ? static_cast<J_COLOR_SPACE>(options.colorSpace)
                         : components == 1       ? JCS_GRAYSCALE
                         : components == 3       ? JCS_RGB
                         : components == 4       ? JCS_CMYK
                                                 : JCS_UNKNOWN;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  // At 1 x 1 the first component is no finer than the default chroma, so nothing is subsampled.
  // lumaSampling comes later and wins if both are set; 2 halves the chroma in both directions.
  if (options.fullChroma) cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
  if (options.lumaSampling != 0) {
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = options.lumaSampling;
    for (int c = 1; c < components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  }
  if (options.progressive) jpeg_simple_progression(&cinfo);
  // A caller's script replaces the one jpeg_simple_progression made. scans has to point at
  // scanCount jpeg_scan_info records, as the cast cannot check it.
  if (options.scans != nullptr) {
    cinfo.scan_info = static_cast<const jpeg_scan_info*>(options.scans);
    cinfo.num_scans = options.scanCount;
  }
  cinfo.restart_interval = static_cast<unsigned>(options.restartInterval);
  cinfo.optimize_coding = options.optimize ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  // Metadata markers have to go between jpeg_start_compress and the first scanline.
  if (!options.exif.empty())
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, options.exif.data(), static_cast<unsigned>(options.exif.size()));
  if (!options.icc.empty())
    jpeg_write_icc_profile(&cinfo, options.icc.data(), static_cast<unsigned>(options.icc.size()));
  const std::size_t rowBytes = static_cast<std::size_t>(width) * components;
  while (cinfo.next_scanline < cinfo.image_height) {
    // The cast only suits the interface, as the samples are just read. Rows must lie without
    // padding.
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + cinfo.next_scanline * rowBytes);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes file(out, out + outSize);
  std::free(out);
  return file;
}

Bytes photoJpeg(int width, int height, unsigned seed) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  std::uint32_t noise = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<std::uint8_t>((x * 255 / width + seed * 40) & 255);
      // The noise touches only the low 4 bits, so the result stays within 255: row 4 of 8 gives
      // 127, and noise 5 turns it into 122.
      p[1] = static_cast<std::uint8_t>((y * 255 / height) ^ ((noise >> 28) & 15));
      p[2] = static_cast<std::uint8_t>(((x + y) * 3 + seed) & 255);
    }
  JpegOptions options;
  options.quality = 90;
  return compressJpeg(rgb, width, height, 3, options);
}

Bytes jpegFileBytes(const PixelImage* picture, int quality) {
  const auto width = static_cast<std::size_t>(picture->width);
  std::vector<std::uint8_t> rgb(width * static_cast<std::size_t>(picture->height) * 3);
  for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
    // The program's pixels lie as blue, green, red and a fourth byte, which is dropped; the
    // encoder is given red first.
    rgb[i * 3] = picture->pixels[i * 4 + 2];
    rgb[i * 3 + 1] = picture->pixels[i * 4 + 1];
    rgb[i * 3 + 2] = picture->pixels[i * 4];
  }
  JpegOptions options;
  options.quality = quality;
  return compressJpeg(rgb, picture->width, picture->height, 3, options);
}

// [SECTION] PNG

Bytes pngFile(const TestPicture& picture, const PngOptions& options) {
  // The samples are packed here exactly as the file stores them, because SPNG_FMT_PNG tells
  // libspng that they already are. The palette is therefore settled before the rows, which look up
  // their indices in it. A failed encode gives an empty result.
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(picture.width);
  ihdr.height = static_cast<std::uint32_t>(picture.height);
  ihdr.bit_depth = static_cast<std::uint8_t>(options.bitDepth);
  ihdr.color_type = static_cast<std::uint8_t>(options.colorType);
  spng_set_ihdr(ctx, &ihdr);
  const int depth = options.bitDepth;
  const unsigned top = (1u << depth) - 1;
  // Samples of the picture at the file's depth.
  auto sample = [&](std::uint16_t v) -> unsigned {
    // Both picture depths meet at 16 bits, exactly, as 255 * 257 = 65535. At depth 1 the rounding
    // below then takes 127 to 0 and 128 to 1. At depth 16 the largest product still fits in 32
    // bits.
    const unsigned full = picture.deep ? v : v * 257u;  // 16 bits
    return (full * top + 32767) / 65535;
  };
  std::map<std::uint32_t, unsigned> palette;
  if (options.colorType == 3) {
    spng_plte plte{};
    spng_trns trns{};
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        const std::uint16_t* s = picture.at(x, y);
        const std::uint32_t key =
            (to8(picture, s[0]) << 24) | (to8(picture, s[1]) << 16) | (to8(picture, s[2]) << 8) | to8(picture, s[3]);
        // Colours get their index when first met, row by row, until 1 << depth are in. Later ones
        // are drawn with index 0 below, so at depth 1 a third colour shows as the first. Alpha is
        // part of the key: one colour with two alphas takes two entries.
        if (palette.count(key) == 0 && palette.size() < (1u << depth)) {
          const unsigned index = static_cast<unsigned>(palette.size());
          palette[key] = index;
          plte.entries[index] = {static_cast<std::uint8_t>(key >> 24), static_cast<std::uint8_t>(key >> 16),
                                 static_cast<std::uint8_t>(key >> 8), 255};
          trns.type3_alpha[index] = static_cast<std::uint8_t>(key);
        }
      }
    plte.n_entries = static_cast<std::uint32_t>(palette.size());
    spng_set_plte(ctx, &plte);
    // Palette alpha is written only on request; otherwise the entries read as opaque.
    if (options.transparentKey) {
      trns.n_type3_entries = plte.n_entries;
      spng_set_trns(ctx, &trns);
    }
  } else if (options.transparentKey) {
    spng_trns trns{};
    const std::uint16_t* s = picture.at(0, 0);  // the first pixel's colour becomes transparent
    // The key goes through the same scaling as the pixels, so it matches them exactly. The colour
    // type decides whether gray or the three colours count.
    trns.gray = static_cast<std::uint16_t>(sample(s[0]));
    trns.red = static_cast<std::uint16_t>(sample(s[0]));
    trns.green = static_cast<std::uint16_t>(sample(s[1]));
    trns.blue = static_cast<std::uint16_t>(sample(s[2]));
    spng_set_trns(ctx, &trns);
  }
  if (!options.icc.empty()) {
    spng_iccp iccp{};
    std::strcpy(iccp.profile_name, "profile");
    iccp.profile_len = options.icc.size();
    iccp.profile = reinterpret_cast<char*>(const_cast<std::uint8_t*>(options.icc.data()));
    spng_set_iccp(ctx, &iccp);
  }
  if (!options.exif.empty()) {
    spng_exif exif{};
    exif.length = options.exif.size();
    exif.data = reinterpret_cast<char*>(const_cast<std::uint8_t*>(options.exif.data()));
    spng_set_exif(ctx, &exif);
  }
  const int channels = options.colorType == 0 || options.colorType == 3 ? 1
                       : options.colorType == 4                         ? 2
                       : options.colorType == 2                         ? 3
                                                                        : 4;
  const std::size_t rowBits = static_cast<std::size_t>(picture.width) * channels * depth;
  // Rows start on whole bytes: 5 grey pixels at depth 2 are 10 bits and take 2 bytes.
  const std::size_t rowBytes = (rowBits + 7) / 8;
  Bytes image(rowBytes * picture.height, 0);
  for (int y = 0; y < picture.height; ++y) {
    std::size_t bit = 0;
    for (int x = 0; x < picture.width; ++x) {
      const std::uint16_t* s = picture.at(x, y);
      std::vector<unsigned> values;
      if (options.colorType == 3) {
        const std::uint32_t key =
            (to8(picture, s[0]) << 24) | (to8(picture, s[1]) << 16) | (to8(picture, s[2]) << 8) | to8(picture, s[3]);
        values.push_back(palette.count(key) ? palette[key] : 0);
      } else {
        values.push_back(sample(s[0]));
        if (channels >= 3) {
          values.push_back(sample(s[1]));
          values.push_back(sample(s[2]));
        }
        if (channels == 2 || channels == 4) values.push_back(sample(s[3]));
      }
      for (unsigned v : values) {
        std::uint8_t* row = &image[y * rowBytes];
        if (depth == 16) {  // libspng takes 16-bit samples in host order
          const std::uint16_t host = static_cast<std::uint16_t>(v);
          std::memcpy(&row[bit / 8], &host, 2);
        } else if (depth == 8) {
          row[bit / 8] = static_cast<std::uint8_t>(v);
        } else {
          // PNG fills a byte from its high bits down: at depth 2 the second pixel starts at bit 2
          // and is shifted by 8 - 2 - 2 = 4. The OR relies on image starting as zeros.
          row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - depth - bit % 8));
        }
        bit += static_cast<std::size_t>(depth);
      }
    }
  }
  Bytes file;
  if (spng_encode_image(ctx, image.data(), image.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
    std::size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx, &length, &error);
    if (buffer != nullptr) file.assign(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
    // libspng hands this buffer over to the caller, so freeing the context would not release it.
    std::free(buffer);
  }
  spng_ctx_free(ctx);
  return file;
}

// [SECTION] WebP

Bytes webpFile(const TestPicture& picture, const WebpOptions& options) {
  // The picture is encoded first, as a still or an animation, and goes through the mux only if
  // there is metadata to add. Deep pictures are reduced to 8 bits.
  const std::vector<std::uint8_t> rgba = rgba8(picture);
  const int stride = picture.width * 4;
  WebPData image = {nullptr, 0};
  if (options.frames > 1) {
    WebPAnimEncoderOptions animation;
    WebPAnimEncoderOptionsInit(&animation);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(picture.width, picture.height, &animation);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = options.lossless ? 1 : 0;
    for (int f = 0; f < options.frames; ++f) {
      WebPPicture frame;
      WebPPictureInit(&frame);
      frame.width = picture.width;
      frame.height = picture.height;
      frame.use_argb = 1;
      std::vector<std::uint8_t> pixels = rgba;
      // Frames after the first have their red inverted, so taking the wrong frame shows in the
      // pixels.
      if (f > 0)
        for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = static_cast<std::uint8_t>(255 - pixels[i]);
      WebPPictureImportRGBA(&frame, pixels.data(), stride);
      WebPAnimEncoderAdd(encoder, &frame, f * 100, &config);
      WebPPictureFree(&frame);
    }
    // A null frame ends the animation, and its time settles how long the last frame lasts: three
    // frames start at 0, 100 and 200 ms and end at 300.
    WebPAnimEncoderAdd(encoder, nullptr, options.frames * 100, nullptr);
    WebPAnimEncoderAssemble(encoder, &image);
    WebPAnimEncoderDelete(encoder);
  } else {
    std::uint8_t* out = nullptr;
    const std::size_t size = options.lossless
                                 ? WebPEncodeLosslessRGBA(rgba.data(), picture.width, picture.height, stride, &out)
                                 : WebPEncodeRGBA(rgba.data(), picture.width, picture.height, stride, 90, &out);
    image.bytes = out;
    image.size = size;
  }
  Bytes file;
  if (options.icc.empty() && options.exif.empty()) {
    file.assign(image.bytes, image.bytes + image.size);
  } else {
    // The 1 makes the mux copy the data, so image still belongs to this function and is released
    // at the end with or without metadata.
    WebPMux* mux = WebPMuxCreate(&image, 1);
    WebPData icc = {options.icc.data(), options.icc.size()};
    WebPData exif = {options.exif.data(), options.exif.size()};
    if (!options.icc.empty()) WebPMuxSetChunk(mux, "ICCP", &icc, 1);
    if (!options.exif.empty()) WebPMuxSetChunk(mux, "EXIF", &exif, 1);
    WebPData assembled = {nullptr, 0};
    if (WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK) file.assign(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
  }
  if (options.frames > 1) WebPDataClear(&image);
  else WebPFree(const_cast<std::uint8_t*>(image.bytes));
  return file;
}

std::vector<std::uint8_t> webpDecodedPixels(const Bytes& file) {
  // libwebp's own decode serves as the expectation, since lossy pixels cannot be worked out from
  // the source picture. It delivers blue first, hence the swapped indices into putPixel. A file it
  // cannot decode gives an empty result.
  int width = 0, height = 0;
  std::uint8_t* bgra = WebPDecodeBGRA(file.data(), file.size(), &width, &height);
  std::vector<std::uint8_t> out;
  if (bgra == nullptr) return out;
  out.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < out.size(); i += 4) putPixel(&out[i], bgra[i + 2], bgra[i + 1], bgra[i], bgra[i + 3]);
  WebPFree(bgra);
  return out;
}

// [SECTION] HEIF

namespace {

// Appends to the Bytes that heif_context_write passes on as userdata, and reports success to
// libheif.
heif_error appendBytes(heif_context*, const void* data, std::size_t size, void* userdata) {
  auto* out = static_cast<Bytes*>(userdata);
  out->insert(out->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

}  // namespace

Bytes heifFile(const TestPicture& picture, const HeifOptions& options) {
  Bytes file;
  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  // If the installed libheif has no encoder for the format, the result is empty. Only the context
  // needs freeing at this point.
  if (heif_context_get_encoder_for_format(ctx, options.avif ? heif_compression_AV1 : heif_compression_HEVC, &encoder)
          .code != heif_error_Ok) {
    heif_context_free(ctx);
    return file;
  }
  if (options.lossless) heif_encoder_set_lossless(encoder, 1);
  else heif_encoder_set_lossy_quality(encoder, 90);
  // One pixel that is not fully opaque is enough for an alpha channel; an opaque picture is stored
  // as plain RGB.
  const bool alpha = [&] {
    for (std::size_t i = 3; i < picture.rgba.size(); i += 4)
      if (picture.rgba[i] != (picture.deep ? 65535 : 255)) return true;
    return false;
  }();
  heif_image* image = nullptr;
  heif_image_create(picture.width, picture.height, heif_colorspace_RGB,
                    alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, picture.width, picture.height, 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  const std::vector<std::uint8_t> rgba = rgba8(picture);
  const int channels = alpha ? 4 : 3;
  // libheif may pad its rows, so the plane advances by stride, while rgba is tight at 4 bytes a
  // pixel.
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      for (int c = 0; c < channels; ++c)
        plane[y * stride + x * channels + c] = rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4 + c];
  if (!options.icc.empty()) heif_image_set_raw_color_profile(image, "prof", options.icc.data(), options.icc.size());
  heif_encoding_options* encoding = heif_encoding_options_alloc();
  // The orientation is only passed on for libheif to record; the samples copied above are not
  // turned.
  encoding->image_orientation = static_cast<heif_orientation>(options.orientation);
  heif_image_handle* handle = nullptr;
  // A failed encode leaves file empty, and the releases below still run.
  if (heif_context_encode_image(ctx, image, encoder, encoding, &handle).code == heif_error_Ok) {
    heif_writer writer{1, appendBytes};
    heif_context_write(ctx, &writer, &file);
  }
  heif_image_handle_release(handle);
  heif_encoding_options_free(encoding);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(ctx);
  return file;
}

// [SECTION] TIFF

Bytes tiffFile(const TestPicture& picture, const TiffOptions& options) {
  Bytes file;
  std::FILE* stream = std::tmpfile();
  if (stream == nullptr) return file;
  TIFF* tiff = openTiffForWriting(stream, options.bigTiff ? "w8" : "w");
  const bool alpha = [&] {
    for (std::size_t i = 3; i < picture.rgba.size(); i += 4)
      if (picture.rgba[i] != (picture.deep ? 65535 : 255)) return true;
    return false;
  }();
  const int samples = options.grey ? (alpha ? 2 : 1) : (alpha ? 4 : 3);
  const int bits = picture.deep ? 16 : 8;
  // The tags belong to one directory, so they are set again for each page. If the TIFF could not
  // be opened, the loop is skipped and the result is empty.
  for (int page = 0; tiff != nullptr && page < options.pages; ++page) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(picture.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(picture.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, options.grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, options.orientation);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, options.deflate ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
    if (alpha) {
      const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (!options.icc.empty())
      TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(options.icc.size()), options.icc.data());
    const int sampleBytes = bits / 8;
    auto fill = [&](std::uint8_t* out, int x, int y) {
      const std::uint16_t* s = picture.at(x, y);
      const int order[4] = {0, 1, 2, 3};
      for (int c = 0; c < samples; ++c) {
        // A grey file takes the red sample as its grey; its second sample, if it has one, is the
        // alpha from index 3.
        const int source = options.grey ? (c == 0 ? 0 : 3) : order[c];
        // Pages after the first are inverted, alpha included, so they can be told from it. An
        // 8-bit 16 becomes 0xFFEF here, and the cast below keeps 0xEF, which is 255 - 16 = 239.
        const std::uint16_t v = page == 0 ? s[source] : static_cast<std::uint16_t>(~s[source]);
        if (sampleBytes == 2) std::memcpy(out + c * 2, &v, 2);
        else out[c] = static_cast<std::uint8_t>(v);
      }
    };
    if (options.tiles) {
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
      std::vector<std::uint8_t> tile(16 * 16 * samples * sampleBytes);
      for (int ty = 0; ty < picture.height; ty += 16)
        for (int tx = 0; tx < picture.width; tx += 16) {
          // Edge tiles reach past the picture, so what the tile before left must be wiped: at
          // width 20 the second tile has 4 real columns and 12 of zeros.
          std::fill(tile.begin(), tile.end(), 0);
          for (int y = 0; y < 16 && ty + y < picture.height; ++y)
            for (int x = 0; x < 16 && tx + x < picture.width; ++x)
              fill(&tile[(y * 16 + x) * samples * sampleBytes], tx + x, ty + y);
          TIFFWriteTile(tiff, tile.data(), static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty), 0, 0);
        }
    } else {
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
      std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) * samples * sampleBytes);
      for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) fill(&row[static_cast<std::size_t>(x) * samples * sampleBytes], x, y);
        TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
      }
    }
    TIFFWriteDirectory(tiff);
  }
  // Closing writes out what libtiff still holds, so it has to come before the read. The stream
  // remains open and is closed separately.
  if (tiff != nullptr) TIFFClose(tiff);
  std::fflush(stream);
  std::rewind(stream);
  int c;
  while ((c = std::fgetc(stream)) != EOF) file.push_back(static_cast<std::uint8_t>(c));
  std::fclose(stream);
  return file;
}

// [SECTION] Netpbm and TGA

Bytes netpbmFile(const TestPicture& picture, int type, int maximum) {
  // Types 1 to 3 are text and 4 to 6 binary, each for bitmap, grey and colour in turn. Bitmaps
  // have no maximum in their header and ignore the argument.
  const bool bitmap = type == 1 || type == 4;
  const bool colour = type == 3 || type == 6;
  char header[96];
  int length =
      std::snprintf(header, sizeof header, "P%d\n# made by the tests\n%d %d\n", type, picture.width, picture.height);
  if (!bitmap)
    length += std::snprintf(header + length, sizeof header - static_cast<std::size_t>(length), "%d\n", maximum);
  Bytes b(header, header + length);
  const unsigned top = picture.deep ? 65535 : 255;
  for (int y = 0; y < picture.height; ++y) {
    std::uint8_t bits = 0;
    for (int x = 0; x < picture.width; ++x) {
      const std::uint16_t* s = picture.at(x, y);
      if (bitmap) {
        // Only red decides, and a set bit means black in Netpbm: in an 8-bit picture 127 is black
        // and 128 white.
        const bool black = s[0] < (top + 1) / 2;
        if (type == 1) {
          b.push_back(black ? '1' : '0');
          b.push_back(x + 1 == picture.width ? '\n' : ' ');
        } else {
          if (black) bits |= static_cast<std::uint8_t>(0x80 >> (x % 8));
          // Each row ends on a whole byte: width 10 gives two bytes, the second with its last 6
          // bits zero.
          if (x % 8 == 7 || x + 1 == picture.width) {
            b.push_back(bits);
            bits = 0;
          }
        }
        continue;
      }
      for (int c = 0; c < (colour ? 3 : 1); ++c) {
        // Rounds to the nearest step: 128 in an 8-bit picture with maximum 15 gives (128 * 15 +
        // 127) / 255 = 8.
        const unsigned v = (static_cast<unsigned>(s[c]) * static_cast<unsigned>(maximum) + top / 2) / top;
        if (type <= 3) {
          const std::string text = std::to_string(v) + " ";
          b.insert(b.end(), text.begin(), text.end());
        } else if (maximum > 255) {
          // With a maximum above 255 a binary sample takes two bytes, the high one first.
          b.push_back(static_cast<std::uint8_t>(v >> 8));
          b.push_back(static_cast<std::uint8_t>(v));
        } else {
          b.push_back(static_cast<std::uint8_t>(v));
        }
      }
    }
    if (type <= 3 && !bitmap) b.push_back('\n');
  }
  return b;
}

namespace {

// stb delivers the file in pieces, so this has to append instead of replacing what is there.
void appendToBytes(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

}  // namespace

Bytes tgaFile(const TestPicture& picture, bool rle) {
  const std::vector<std::uint8_t> rgba = rgba8(picture);
  Bytes file;
  // stb reads this choice from a global variable, so each call sets it again, and calls must not
  // overlap on several threads.
  stbi_write_tga_with_rle = rle ? 1 : 0;
  stbi_write_tga_to_func(appendToBytes, &file, picture.width, picture.height, 4, rgba.data());
  return file;
}
