// The readers and writers behind the codec table.
//
// A reader gets the whole file in memory and an empty record. On success it fills in width,
// height and pixels (an array of width x height x 4 bytes from hookAllocate, in the
// PixelImage layout) and returns true. On failure it returns false and has released
// everything it allocated.
//
// A writer gets an open file, positioned at its start, and a picture, and returns false
// when a write fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "imagefile/pixel_image.h"

using PictureReader = bool (*)(const std::uint8_t* data, std::size_t size, PixelImage* picture);
using PictureWriter = bool (*)(std::FILE* file, const PixelImage* picture);

bool readBmp(const std::uint8_t* data, std::size_t size, PixelImage* picture);
bool writeBmp(std::FILE* file, const PixelImage* picture);
bool readGif(const std::uint8_t* data, std::size_t size, PixelImage* picture);
bool readPcx(const std::uint8_t* data, std::size_t size, PixelImage* picture);
bool readJpeg(const std::uint8_t* data, std::size_t size, PixelImage* picture);

// Rows of the codec table, searched in this order.
struct CodecRow {
  char extension[4];     // three lower-case letters
  PictureReader reader;  // nullptr: the type is known but never read
  PictureWriter writer;  // nullptr: the type is known but never written
};

// The row for path's last three characters (any letter case), or nullptr. A path of fewer
// than three characters matches no row; no dot is needed.
const CodecRow* findCodec(const char* path);
