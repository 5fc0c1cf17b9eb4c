// The readers and writers behind the codec table, and the table itself.
//
// A reader gets the whole file in memory and an empty record. On success it fills in width,
// height and pixels (an array of width x height x 4 bytes from hookAllocate, in the
// PixelImage layout, upright and in sRGB as the file asks) and returns true. On failure it
// returns false and has released everything it allocated. Every reader checks the caps of
// common/checked_size.h from the header, before any pixel buffer is allocated.
//
// A writer is a PictureEncoder (imagefile/picture_encoder.h) made for an open file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include "imagefile/picture_encoder.h"
#include "imagefile/pixel_image.h"

using PictureReader = bool (*)(const std::uint8_t* data, std::size_t size, PixelImage* picture);

bool readBmp(const std::uint8_t* data, std::size_t size, PixelImage* picture);
bool readGif(const std::uint8_t* data, std::size_t size, PixelImage* picture);
bool readPcx(const std::uint8_t* data, std::size_t size, PixelImage* picture);
bool readJpeg(const std::uint8_t* data, std::size_t size, PixelImage* picture);
bool readPng(const std::uint8_t* data, std::size_t size, PixelImage* picture);
bool readNetpbm(const std::uint8_t* data, std::size_t size, PixelImage* picture);
bool readTga(const std::uint8_t* data, std::size_t size, PixelImage* picture);
bool readTiff(const std::uint8_t* data, std::size_t size, PixelImage* picture);
bool readWebp(const std::uint8_t* data, std::size_t size, PixelImage* picture);
bool readHeif(const std::uint8_t* data, std::size_t size, PixelImage* picture);  // HEIC and AVIF

std::unique_ptr<PictureEncoder> newBmpEncoder(std::FILE* file, const SaveOptions& options);
std::unique_ptr<PictureEncoder> newPngEncoder(std::FILE* file, const SaveOptions& options);
std::unique_ptr<PictureEncoder> newJpegEncoder(std::FILE* file, const SaveOptions& options);
std::unique_ptr<PictureEncoder> newTiffEncoder(std::FILE* file, const SaveOptions& options);

// The whole picture through a writer of the table. False when a write fails or the writer
// refuses the picture.
bool writeBmp(std::FILE* file, const PixelImage* picture);

// One picture type. Rows are searched in table order.
struct CodecRow {
  const char* name;        // the type's name in the choosers: "JPEG"
  char suffix[4];          // three lower-case letters that choose the row as a name's last
                           // three characters (no dot needed), or "" for none
  const char* extensions;  // lower-case names after a file name's last dot, space-separated;
                           // the first is the usual one
  PictureReader reader;    // nullptr: the type is known but never read
  EncoderFactory encoder;  // nullptr: the type is known but never written
  bool miniPic;            // files of this type may become MiniPics
};

// Every row, in search order.
std::span<const CodecRow> codecTable();

// The row for path: first the row whose suffix equals path's last three characters (any
// letter case; a path of fewer than three characters matches none, no dot is needed), else
// the row with an extension equal to the text after path's last dot (any letter case);
// nullptr when neither finds one.
const CodecRow* findCodec(const char* path);
