// The allocation hooks and the PixelImage records made and released through them.
#include <cstring>

#include "common/allocation_gate.h"
#include "common/checked_size.h"
#include "imagefile/pixel_image.h"

namespace {

// Keeps one replaceable allocate and release pair in two globals, which every picture record and
// pixel array made here goes through. newPicture builds on newUnclearedPicture, and freePicture
// undoes either.
AllocateFunction allocateHook = nullptr;
ReleaseFunction releaseHook = nullptr;

}  // namespace

// The pair is swapped without a lock and blocks do not remember their origin, so a block allocated
// earlier goes to whichever release function is current.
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
  PixelImage* picture = newUnclearedPicture(width, height);
  if (picture != nullptr && picture->pixels != nullptr)
    std::memset(picture->pixels, 0, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  return picture;
}

PixelImage* newUnclearedPicture(std::int32_t width, std::int32_t height) {
  std::size_t bytes;
  if (!pictureBytes(width, height, &bytes)) return nullptr;
  auto* picture = static_cast<PixelImage*>(hookAllocate(sizeof(PixelImage)));
  if (picture == nullptr) return nullptr;
  picture->width = width;
  picture->height = height;
  // Hook memory arrives uninitialised, so each field is set by hand; a zero side keeps this null,
  // which newPicture and freePicture both accept.
  picture->pixels = nullptr;
  if (bytes > 0) {
    picture->pixels = static_cast<std::uint8_t*>(hookAllocate(bytes));
    if (picture->pixels == nullptr) {
      // The record goes back too, so a failure leaves nothing allocated.
      hookRelease(picture);
      return nullptr;
    }
  }
  return picture;
}

void freePicture(PixelImage* picture) {
  if (picture == nullptr) return;
  // Pixels go first, because their pointer is read from the record.
  hookRelease(picture->pixels);
  hookRelease(picture);
}
