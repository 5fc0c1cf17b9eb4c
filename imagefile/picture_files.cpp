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

std::unique_ptr<PictureSave> PictureSave::begin(const char* path, std::int32_t width,
                                                std::int32_t height, const SaveOptions& options,
                                                SaveResult* result) {
  *result = SaveResult::Failed;
  const CodecRow* row = findCodec(path);
  if (row == nullptr || row->encoder == nullptr) {
    // Nothing is created: the name may be the user's photo.
    *result = SaveResult::NoWriter;
    return nullptr;
  }
  std::unique_ptr<PictureSave> save(new PictureSave);
  save->path_ = path;
  save->temporary_ = save->path_ + ".XXXXXX";
  const int fd = mkstemp(save->temporary_.data());
  if (fd < 0) return nullptr;
  save->file_ = fdopen(fd, "w+b");
  if (save->file_ == nullptr) {
    close(fd);
    unlink(save->temporary_.c_str());
    return nullptr;
  }
  save->encoder_ = row->encoder(save->file_, options);
  if (save->encoder_ == nullptr || !save->encoder_->begin(width, height)) return nullptr;
  return save;
}

bool PictureSave::writeRows(const std::uint8_t* rows, std::int32_t rowCount) {
  if (!failed_ && !encoder_->writeRows(rows, rowCount)) failed_ = true;
  return !failed_;
}

SaveResult PictureSave::commit() {
  bool ok = !failed_ && encoder_->finish();
  encoder_.reset();
  ok = (std::fflush(file_) == 0) && ok;
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  if (ok) {
    // mkstemp makes the file private; give it the permissions a plain create would.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporary_.c_str(), 0666 & ~mask);
    ok = std::rename(temporary_.c_str(), path_.c_str()) == 0;
  }
  if (!ok) unlink(temporary_.c_str());
  temporary_.clear();
  failed_ = !ok;
  return ok ? SaveResult::Written : SaveResult::Failed;
}

PictureSave::~PictureSave() {
  encoder_.reset();
  if (file_ != nullptr) std::fclose(file_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

SaveResult savePicture(const PixelImage* picture, const char* path) {
  return savePicture(picture, path, SaveOptions{});
}

SaveResult savePicture(const PixelImage* picture, const char* path, const SaveOptions& options) {
  if (picture == nullptr) return SaveResult::Failed;
  if (picture->width > 0 && picture->height > 0 && picture->pixels == nullptr) return SaveResult::Failed;
  SaveResult result;
  std::unique_ptr<PictureSave> save =
      PictureSave::begin(path, picture->width, picture->height, options, &result);
  if (save == nullptr) return result;
  if (picture->height > 0 && !save->writeRows(picture->pixels, picture->height))
    return SaveResult::Failed;
  return save->commit();
}
