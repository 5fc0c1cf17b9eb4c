// Opening TIFF files through libtiff with our own I/O: a file in memory for reading, an
// open FILE for writing. Errors and warnings go to handlers of each handle, never to the
// terminal, and libtiff's single allocations are held to the readers' cap.
#pragma once

#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The bytes a memory TIFF reads from; lives as long as the handle.
struct TiffMemory {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

// Opens data for reading ("r", no memory mapping); nullptr when libtiff refuses it.
TIFF* openTiffInMemory(TiffMemory* memory);

// Opens file for writing: mode "w" for classic TIFF, "w8" for BigTIFF.
TIFF* openTiffForWriting(std::FILE* file, const char* mode);
