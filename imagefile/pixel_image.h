// Pictures in memory and the files they come from.
//
// A PixelImage holds width x height pixels, rows from top to bottom with no padding, each
// pixel 4 bytes: blue, green, red, and a fourth byte nothing reads. The record and its
// pixel array come from the installed allocation hooks; freePicture releases both.
#pragma once

#include <cstddef>
#include <cstdint>

struct PixelImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint8_t* pixels = nullptr;
};

using AllocateFunction = void* (*)(std::size_t bytes);
using ReleaseFunction = void (*)(void* block);

// Installs the one allocation pair for every picture record, pixel array and reader table.
void setAllocationHooks(AllocateFunction allocate, ReleaseFunction release);

// Through the installed pair. hookAllocate gives nullptr on failure (or before any pair is
// installed); hookRelease ignores nullptr.
void* hookAllocate(std::size_t bytes);
void hookRelease(void* block);
AllocateFunction installedAllocate();

// A new record with the given size and a pixel array of width x height x 4 bytes, all zero;
// nullptr (nothing left allocated) when the size is refused by pictureBytes or memory runs
// out. A zero side gives a record whose pixels are nullptr.
PixelImage* newPicture(std::int32_t width, std::int32_t height);
// The same with its pixels left as the allocation gave them, for a caller that sets every
// byte itself (the resampler clears a large picture's rows on the pool's threads).
PixelImage* newUnclearedPicture(std::int32_t width, std::int32_t height);

// Reads the file at path through the reader the codec table chooses for the path's name
// (imagefile/codecs.h, findCodec). nullptr when it cannot be opened, is not a regular file,
// is larger than any picture file we read, has no reader, or fails to decode. The file is
// opened without blocking, so a FIFO or a device under a picture name fails at once.
PixelImage* loadPicture(const char* path);

struct SaveOptions;

// How a save went.
enum class SaveResult {
  Written,   // the picture is in the file
  NoWriter,  // the type has no writer: nothing was created, emptied or replaced
  Failed,    // the file could not be created or written; an older file of that name is kept
};

// Writes picture to path through the writer the codec table chooses for the path's name.
// The file is written beside its final name and renamed into place, so a failed save never
// leaves a half-written file under the name. The second form takes the writer's options
// (imagefile/picture_encoder.h); the first uses the defaults.
SaveResult savePicture(const PixelImage* picture, const char* path);
SaveResult savePicture(const PixelImage* picture, const char* path, const SaveOptions& options);

// Releases the pixel array (if any) and the record; nullptr is ignored.
void freePicture(PixelImage* picture);
