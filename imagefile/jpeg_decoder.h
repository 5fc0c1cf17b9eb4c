// Decoding a JPEG file held in memory into rows of 8-bit samples, through libjpeg.
//
// The library reads the bytes through a MemorySource of our own and runs at its default
// output parameters: colour files come out as red, green, blue samples, greyscale files as
// one grey sample a pixel, at full size. No library error ends the process or unwinds past
// decodeJpegFromMemory; every one becomes a result code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagefile/pixel_image.h"

// The value the caller puts in JpegDecodeRequest::size: the record's version tag, kept
// from the days when the record was exactly 48 bytes.
constexpr std::int32_t kJpegDecodeRequestSize = 48;

// Limits on the scans of a file, which cost a pass over their components' blocks each
// however few bytes they take. Encoders write around ten scans, and each block is visited
// by about five of them; a file beyond either limit is built to make a few bytes cost a
// long decode, and is refused.
constexpr int kMaxJpegScans = 256;
constexpr int kMaxJpegBlockVisits = 16;  // scans visiting a block, on average over the picture

// What the caller asks for (size) and what the decoder hands back (the rest).
struct JpegDecodeRequest {
  std::int32_t size = 0;       // kJpegDecodeRequestSize; nothing else is accepted
  std::int32_t rowPixels = 0;  // row length in samples of a pixel: stride (8 bits), width (24)
  std::int32_t width = 0;      // pixels in a row
  std::int32_t stride = 0;     // bytes from one row of buffer to the next, a multiple of 4
  std::int32_t height = 0;     // number of rows
  // height rows of stride bytes, top row first, from the caller's allocate; the caller
  // releases it.
  std::uint8_t* buffer = nullptr;
  std::int32_t bitsPerPixel = 0;  // 8 (grey samples) or 24 (red, green, blue samples)
};

enum class JpegDecodeResult : int {
  Ok = 0,
  NoMemory = 1,      // the output buffer could not be had, or the picture passes the readers' cap
  BadRequest = 3,    // no request, or its size is not kJpegDecodeRequestSize
  LibraryError = 4,  // not a JPEG, damaged, unsupported, or beyond the scan limits
};

// What the header records besides the picture, when the caller asks for it.
struct JpegMetadata {
  int orientation = 1;              // the orientation of an APP1 EXIF segment, 1 to 8
  std::uint8_t* profile = nullptr;  // the ICC profile of the APP2 segments, from malloc: the
                                    // caller frees it (std::free); nullptr when there is none
  std::size_t profileSize = 0;
};

// Decodes length bytes at data into request->buffer, which comes from allocate and, on a
// failure after it was allocated, goes back to release. On any result but Ok nothing is
// left allocated. With metadata, the header's orientation and colour profile are handed
// out there on success.
//
// The readers' cap holds for the whole decode: a picture whose pixels and libjpeg's
// whole-picture coefficient buffers (a progressive or multi-scan file keeps every block's
// coefficients until its last scan) would pass it gives NoMemory from the header, before
// anything is allocated, and libjpeg itself is held to the cap (max_memory_to_use). The
// row buffer is not counted: it is at most 3 bytes a pixel, and counting it would refuse
// the 200-megapixel baseline photos that read today.
JpegDecodeResult decodeJpegFromMemory(const std::uint8_t* data, std::size_t length, JpegDecodeRequest* request,
                                      AllocateFunction allocate, ReleaseFunction release,
                                      JpegMetadata* metadata = nullptr);
