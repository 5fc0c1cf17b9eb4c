// loadPicture and savePicture: picture files by name through the codec table, and the
// band-by-band save they are built on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/checked_size.h"
#include "imagefile/codecs.h"
#include "imagefile/picture_save.h"
#include "imagefile/pixel_image.h"

namespace {

// The whole of a regular file into one buffer from the hooks. The file is opened without
// blocking, and anything but a regular file (a FIFO, a folder, a device) is refused before
// a byte is read, as is a file larger than any picture file we read. At most the size the
// file had when it was opened is read.
bool readWholeFile(const char* path, std::uint8_t** data, std::size_t* size) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
            static_cast<unsigned long long>(info.st_size) <= kMaxPictureFileBytes;
  std::uint8_t* buffer = nullptr;
  std::size_t used = 0;
  if (ok) {
    const auto expected = static_cast<std::size_t>(info.st_size);
    buffer = static_cast<std::uint8_t*>(hookAllocate(expected > 0 ? expected : 1));
    ok = buffer != nullptr;
    while (ok && used < expected) {
      const ssize_t n = read(fd, buffer + used, expected - used);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;  // the file shrank: what there is
      used += static_cast<std::size_t>(n);
    }
  }
  close(fd);
  if (!ok) {
    hookRelease(buffer);
    return false;
  }
  *data = buffer;
  *size = used;
  return true;
}

}  // namespace

PixelImage* loadPicture(const char* path) {
  const CodecRow* row = findCodec(path);
  if (row == nullptr || row->reader == nullptr) return nullptr;
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  if (!readWholeFile(path, &data, &size)) return nullptr;
  PixelImage* result = nullptr;
  auto* picture = static_cast<PixelImage*>(hookAllocate(sizeof(PixelImage)));
  if (picture != nullptr) {
    *picture = PixelImage{};
    if (row->reader(data, size, picture)) result = picture;
    else hookRelease(picture);
  }
  hookRelease(data);
  return result;
}

std::unique_ptr<PictureSave> PictureSave::begin(const char* path, std::int32_t width, std::int32_t height,
                                                const SaveOptions& options, SaveResult* result, FileFailure* failure) {
  *result = SaveResult::Failed;
  const CodecRow* row = findCodec(path);
  if (row == nullptr || row->encoder == nullptr) {
    // Nothing is created: the name may be the user's photo.
    *result = SaveResult::NoWriter;
    return nullptr;
  }
  std::unique_ptr<PictureSave> save(new PictureSave);
  auto fail = [&](const FileFailure& why) -> std::unique_ptr<PictureSave> {
    if (failure != nullptr) *failure = why;
    return nullptr;
  };
  if (!save->replacement_.begin(path, &save->failure_)) return fail(save->failure_);
  // The stream owns a copy of the descriptor; the replacement keeps its own, and its lock.
  const int fd = dup(save->replacement_.fd());
  if (fd < 0) return fail(FileFailure::system(errno));
  save->file_ = fdopen(fd, "w+b");
  if (save->file_ == nullptr) {
    const int error = errno;
    close(fd);
    return fail(FileFailure::system(error));
  }
  save->encoder_ = row->encoder(save->file_, options);
  if (save->encoder_ == nullptr || !save->encoder_->begin(width, height))
    return fail(FileFailure::system(errno != 0 ? errno : EINVAL));
  return save;
}

bool PictureSave::writeRows(const std::uint8_t* rows, std::int32_t rowCount) {
  if (!failed_ && !encoder_->writeRows(rows, rowCount)) {
    failed_ = true;
    failure_ = FileFailure::system(errno);
  }
  return !failed_;
}

SaveResult PictureSave::commit() {
  errno = 0;
  bool ok = !failed_ && encoder_->finish();
  encoder_.reset();
  ok = (std::fflush(file_) == 0) && ok;
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  if (!ok && !failed_) failure_ = FileFailure::system(errno != 0 ? errno : EIO);
  if (ok) ok = replacement_.commit(&failure_);
  if (ok) {
    const int committed = replacement_.takeCommitted();
    if (committed >= 0) close(committed);
  } else {
    replacement_.abandon();
  }
  failed_ = !ok;
  return ok ? SaveResult::Written : SaveResult::Failed;
}

PictureSave::~PictureSave() {
  encoder_.reset();
  if (file_ != nullptr) std::fclose(file_);
  // An uncommitted replacement removes its temporary file as it goes.
}

SaveResult savePicture(const PixelImage* picture, const char* path) {
  return savePicture(picture, path, SaveOptions{});
}

SaveResult savePicture(const PixelImage* picture, const char* path, const SaveOptions& options) {
  if (picture == nullptr) return SaveResult::Failed;
  if (picture->width > 0 && picture->height > 0 && picture->pixels == nullptr) return SaveResult::Failed;
  SaveResult result;
  FileFailure failure;
  std::unique_ptr<PictureSave> save =
      PictureSave::begin(path, picture->width, picture->height, options, &result, &failure);
  // The reason stays in errno for the caller's message, as a failed create always left it.
  if (save == nullptr) {
    if (result == SaveResult::Failed) errno = failure.error;
    return result;
  }
  if (picture->height > 0 && !save->writeRows(picture->pixels, picture->height)) {
    errno = save->failure().error;
    return SaveResult::Failed;
  }
  result = save->commit();
  if (result == SaveResult::Failed) errno = save->failure().error;
  return result;
}
