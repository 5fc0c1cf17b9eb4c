// JPEG files made in the test through the library's compressor.
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

struct EncodeOptions {
  bool progressive = false;
  J_COLOR_SPACE colorSpace = JCS_UNKNOWN;  // JCS_UNKNOWN: grey for 1 component, RGB for 3
  const jpeg_scan_info* scans = nullptr;   // a scan script of its own
  int scanCount = 0;
  int lumaSampling = 0;  // 0: the library's default; else the first component's factor
  int quality = 100;
};

// Compresses samples (components a pixel, rows top first, no padding).
inline std::vector<std::uint8_t> compressJpeg(const std::vector<std::uint8_t>& samples, int width,
                                              int height, int components,
                                              const EncodeOptions& options = {}) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = options.colorSpace != JCS_UNKNOWN ? options.colorSpace
                         : components == 1                 ? JCS_GRAYSCALE
                         : components == 3                 ? JCS_RGB
                                                           : JCS_UNKNOWN;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  if (options.lumaSampling != 0) {
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = options.lumaSampling;
    for (int c = 1; c < components; ++c)
      cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  }
  if (options.progressive) jpeg_simple_progression(&cinfo);
  if (options.scans != nullptr) {
    cinfo.scan_info = options.scans;
    cinfo.num_scans = options.scanCount;
  }
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * components;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + cinfo.next_scanline * rowBytes);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> file(out, out + outSize);
  std::free(out);
  return file;
}

// A width x height colour JPEG (baseline, quality 90) of smooth gradients with some grain,
// different for each seed: a stand-in for a photo.
inline std::vector<std::uint8_t> photoJpeg(int width, int height, unsigned seed) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  std::uint32_t noise = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<std::uint8_t>((x * 255 / width + seed * 40) & 255);
      p[1] = static_cast<std::uint8_t>((y * 255 / height) ^ ((noise >> 28) & 15));
      p[2] = static_cast<std::uint8_t>(((x + y) * 3 + seed) & 255);
    }
  EncodeOptions options;
  options.quality = 90;
  return compressJpeg(rgb, width, height, 3, options);
}
