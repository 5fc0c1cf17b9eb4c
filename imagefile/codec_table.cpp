// The codec table and the three file operations built on it.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/allocation_gate.h"
#include "common/checked_size.h"
#include "imagefile/codecs.h"
#include "imagefile/pixel_image.h"

namespace {

AllocateFunction allocateHook = nullptr;
ReleaseFunction releaseHook = nullptr;

const CodecRow kCodecTable[] = {
    {"bmp", readBmp, writeBmp}, {"gif", readGif, nullptr}, {"jpg", readJpeg, nullptr},
    {"pcx", readPcx, nullptr},  {"png", nullptr, nullptr}, {"ppm", nullptr, nullptr},
    {"tga", nullptr, nullptr},
};

// The whole file into one buffer from the hooks. False when it cannot be read or is larger
// than any picture file we accept.
bool readWholeFile(std::FILE* file, std::uint8_t** data, std::size_t* size) {
  struct stat info {};
  std::size_t capacity = 1 << 16;
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    if (static_cast<unsigned long long>(info.st_size) > kMaxPictureBytes) return false;
    capacity = static_cast<std::size_t>(info.st_size) + 1;  // + 1 sees the end at once
  }
  auto* buffer = static_cast<std::uint8_t*>(hookAllocate(capacity));
  if (buffer == nullptr) return false;
  std::size_t used = 0;
  for (;;) {
    used += std::fread(buffer + used, 1, capacity - used, file);
    if (used < capacity) break;
    // The file grew, or its size was unknown: double the buffer.
    std::size_t bigger;
    if (!checkedMultiply(capacity, 2, &bigger) || bigger > kMaxPictureBytes) {
      hookRelease(buffer);
      return false;
    }
    auto* grown = static_cast<std::uint8_t*>(hookAllocate(bigger));
    if (grown == nullptr) {
      hookRelease(buffer);
      return false;
    }
    std::memcpy(grown, buffer, used);
    hookRelease(buffer);
    buffer = grown;
    capacity = bigger;
  }
  if (std::ferror(file)) {
    hookRelease(buffer);
    return false;
  }
  *data = buffer;
  *size = used;
  return true;
}

}  // namespace

void setAllocationHooks(AllocateFunction allocate, ReleaseFunction release) {
  allocateHook = allocate;
  releaseHook = release;
}

void* hookAllocate(std::size_t bytes) {
  // A thread with a gate (the import's memory budget) may have to wait for the memory.
  if (AllocationGate* gate = threadAllocationGate()) gate->admit(bytes);
  return allocateHook ? allocateHook(bytes) : nullptr;
}

void hookRelease(void* block) {
  if (block != nullptr && releaseHook != nullptr) releaseHook(block);
}

AllocateFunction installedAllocate() { return allocateHook; }

PixelImage* newPicture(std::int32_t width, std::int32_t height) {
  std::size_t bytes;
  if (!pictureBytes(width, height, &bytes)) return nullptr;
  auto* picture = static_cast<PixelImage*>(hookAllocate(sizeof(PixelImage)));
  if (picture == nullptr) return nullptr;
  picture->width = width;
  picture->height = height;
  picture->pixels = nullptr;
  if (bytes > 0) {
    picture->pixels = static_cast<std::uint8_t*>(hookAllocate(bytes));
    if (picture->pixels == nullptr) {
      hookRelease(picture);
      return nullptr;
    }
    std::memset(picture->pixels, 0, bytes);
  }
  return picture;
}

const CodecRow* findCodec(const char* path) {
  const std::size_t n = std::strlen(path);
  if (n < 3) return nullptr;
  char ext[3];
  for (int i = 0; i < 3; ++i)
    ext[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(path[n - 3 + i])));
  for (const CodecRow& row : kCodecTable)
    if (std::memcmp(row.extension, ext, 3) == 0) return &row;
  return nullptr;
}

PixelImage* loadPicture(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return nullptr;
  const CodecRow* row = findCodec(path);
  PixelImage* result = nullptr;
  if (row != nullptr && row->reader != nullptr) {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (readWholeFile(file, &data, &size)) {
      auto* picture = static_cast<PixelImage*>(hookAllocate(sizeof(PixelImage)));
      if (picture != nullptr) {
        *picture = PixelImage{};
        if (row->reader(data, size, picture)) result = picture;
        else hookRelease(picture);
      }
      hookRelease(data);
    }
  }
  std::fclose(file);
  return result;
}

SaveResult savePicture(const PixelImage* picture, const char* path) {
  const CodecRow* row = findCodec(path);
  if (row == nullptr || row->writer == nullptr) {
    // A type we cannot write still gets its (empty) file, as it always has.
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return SaveResult::Failed;
    return std::fclose(file) == 0 ? SaveResult::NoWriter : SaveResult::Failed;
  }
  std::string temporary = std::string(path) + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return SaveResult::Failed;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    unlink(temporary.c_str());
    return SaveResult::Failed;
  }
  bool ok = row->writer(file, picture);
  ok = (std::fflush(file) == 0) && ok;
  ok = (std::fclose(file) == 0) && ok;
  if (ok) {
    // mkstemp makes the file private; give it the permissions a plain create would.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporary.c_str(), 0666 & ~mask);
    ok = std::rename(temporary.c_str(), path) == 0;
  }
  if (!ok) {
    unlink(temporary.c_str());
    return SaveResult::Failed;
  }
  return SaveResult::Written;
}

void freePicture(PixelImage* picture) {
  if (picture == nullptr) return;
  hookRelease(picture->pixels);
  hookRelease(picture);
}
