// Saving a picture file band by band: the file is written under a temporary name beside
// its final one and renamed into place only when every row is in, so a failed or abandoned
// save never leaves a half-written file under the name. savePicture is built on it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "imagefile/picture_encoder.h"
#include "imagefile/pixel_image.h"

class PictureSave {
 public:
  // Starts a save of a width x height picture to path through the writer the codec table
  // chooses for path's name. Gives nullptr and the reason in *result (NoWriter, with no
  // file touched, or Failed) when it cannot start.
  static std::unique_ptr<PictureSave> begin(const char* path, std::int32_t width,
                                            std::int32_t height, const SaveOptions& options,
                                            SaveResult* result);
  // The next rowCount rows, top down, in the PixelImage layout. False once a write failed.
  bool writeRows(const std::uint8_t* rows, std::int32_t rowCount);
  // Completes the file and renames it into place: Written, or Failed with the older file
  // of that name kept.
  SaveResult commit();
  // An uncommitted save removes its temporary file.
  ~PictureSave();

  PictureSave(const PictureSave&) = delete;
  PictureSave& operator=(const PictureSave&) = delete;

 private:
  PictureSave() = default;
  std::string path_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  std::unique_ptr<PictureEncoder> encoder_;
  bool failed_ = false;
};
