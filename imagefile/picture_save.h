// Saving a picture file band by band: the file is written under a short temporary name
// beside its final one (beside the real file, for a symbolic link) and put in its place
// durably only when every row is in (common/file_replacement.h), so a failed, abandoned or
// interrupted save never leaves a half-written file under the name. savePicture is built
// on it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "common/file_failure.h"
#include "common/file_replacement.h"
#include "imagefile/picture_encoder.h"
#include "imagefile/pixel_image.h"

class PictureSave {
 public:
  // Starts a save of a width x height picture to path through the writer the codec table
  // chooses for path's name. Gives nullptr and the reason in *result (NoWriter, with no
  // file touched, or Failed, with the system's reason in *failure when given) when it cannot
  // start.
  static std::unique_ptr<PictureSave> begin(const char* path, std::int32_t width, std::int32_t height,
                                            const SaveOptions& options, SaveResult* result,
                                            FileFailure* failure = nullptr);
  // The next rowCount rows, top down, in the PixelImage layout. False once a write failed.
  bool writeRows(const std::uint8_t* rows, std::int32_t rowCount);
  // Completes the file and renames it into place: Written, or Failed with the older file
  // of that name kept.
  SaveResult commit();
  // Why the save could not start or failed (the system's reason where there is one).
  const FileFailure& failure() const { return failure_; }
  // An uncommitted save removes its temporary file.
  ~PictureSave();

  PictureSave(const PictureSave&) = delete;
  PictureSave& operator=(const PictureSave&) = delete;

 private:
  PictureSave() = default;
  FileReplacement replacement_;
  FileFailure failure_;
  std::FILE* file_ = nullptr;  // a stream on a copy of the replacement's descriptor
  std::unique_ptr<PictureEncoder> encoder_;
  bool failed_ = false;
};
