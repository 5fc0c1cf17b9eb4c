// libtiff over memory and over a FILE, with quiet per-handle error handlers.
#include "imagefile/tiff_io.h"

#include <sys/stat.h>

#include <cstring>

#include "common/checked_size.h"

namespace {

int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }  // 1: handled

tmsize_t memoryRead(thandle_t handle, void* out, tmsize_t count) {
  // A read past the end gives 0 bytes, and one that crosses it is cut short: with size 100 and
  // position 90, a count of 20 copies 10. The room left is found by subtraction, which cannot wrap
  // because position never exceeds size here.
  auto* m = static_cast<TiffMemory*>(handle);
  if (count <= 0 || m->position >= m->size) return 0;
  std::size_t n = static_cast<std::size_t>(count);
  if (n > m->size - m->position) n = m->size - m->position;
  std::memcpy(out, m->data + m->position, n);
  m->position += n;
  return static_cast<tmsize_t>(n);
}

// The picture in memory is only read, so a write reports failure.
tmsize_t memoryWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t memorySeek(thandle_t handle, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(handle);
  std::uint64_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->size : 0;
  // offset is unsigned, so a sum that wraps comes out below base and is refused. A target equal to
  // size is allowed; reads there return 0.
  const std::uint64_t target = base + offset;
  if (target < base || target > m->size) return static_cast<toff_t>(-1);
  m->position = static_cast<std::size_t>(target);
  return target;
}

// The caller keeps ownership: closing the TIFF leaves its FILE or memory as it is.
int noClose(thandle_t) { return 0; }
toff_t memorySize(thandle_t handle) { return static_cast<TiffMemory*>(handle)->size; }
// Refusing the mapping makes libtiff go through the read and seek callbacks.
int noMap(thandle_t, void**, toff_t*) { return 0; }
void noUnmap(thandle_t, void*, toff_t) {}

tmsize_t fileRead(thandle_t handle, void* out, tmsize_t count) {
  return static_cast<tmsize_t>(std::fread(out, 1, static_cast<std::size_t>(count), static_cast<std::FILE*>(handle)));
}
tmsize_t fileWrite(thandle_t handle, void* bytes, tmsize_t count) {
  return static_cast<tmsize_t>(std::fwrite(bytes, 1, static_cast<std::size_t>(count), static_cast<std::FILE*>(handle)));
}
toff_t fileSeek(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<std::FILE*>(handle);
  if (fseeko(file, static_cast<off_t>(offset), whence) != 0) return static_cast<toff_t>(-1);
  // fseeko returns only a status, while libtiff expects the new position.
  return static_cast<toff_t>(ftello(file));
}
toff_t fileSize(thandle_t handle) {
  auto* file = static_cast<std::FILE*>(handle);
  // Bytes still in stdio's buffer are not in the size fstat gives, so they are pushed out first.
  std::fflush(file);
  struct stat info {};
  return fstat(fileno(file), &info) == 0 ? static_cast<toff_t>(info.st_size) : 0;
}

// The caller frees the result, which is null when libtiff cannot allocate it.
TIFFOpenOptions* quietOptions() {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxDecodedPictureBytes));
  return options;
}

}  // namespace

TIFF* openTiffInMemory(TiffMemory* memory) {
  TIFFOpenOptions* options = quietOptions();
  if (options == nullptr) return nullptr;
  TIFF* tiff = TIFFClientOpenExt("memory", "rm", memory, memoryRead, memoryWrite, memorySeek, noClose, memorySize,
                                 noMap, noUnmap, options);
  // The options serve only the opening, so they are freed whether or not it succeeded.
  TIFFOpenOptionsFree(options);
  return tiff;
}

TIFF* openTiffForWriting(std::FILE* file, const char* mode) {
  TIFFOpenOptions* options = quietOptions();
  if (options == nullptr) return nullptr;
  TIFF* tiff = TIFFClientOpenExt("result", mode, file, fileRead, fileWrite, fileSeek, noClose, fileSize, noMap, noUnmap,
                                 options);
  TIFFOpenOptionsFree(options);
  return tiff;
}
