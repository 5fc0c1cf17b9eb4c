// The TIFF writer's choice between classic TIFF and BigTIFF, open to tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "imagefile/picture_encoder.h"

enum class BigTiff { WhenNeeded, Always };

// True when a width x height file could pass classic TIFF's 4 GB of offsets.
bool tiffNeedsBigTiff(std::int64_t width, std::int64_t height);

// About the most bytes the writer holds of its own for a picture width pixels wide given in
// bands of bandRows rows, with a pool of `threads` (1 without): a strip's samples, a zlib
// stream and a row a thread, a band's strips deflated (a quarter of their samples, room
// for twice that), and libtiff's buffer of a strip for a last strip of one row.
std::uint64_t tiffWriterBytes(std::uint64_t width, std::uint64_t threads, std::uint64_t bandRows);

// A TIFF writer that chooses as the table's does, or writes BigTIFF whatever the size; with
// a pool, it deflates the strips on its threads.
std::unique_ptr<PictureEncoder> newTiffEncoder(std::FILE* file, BigTiff bigTiff, WorkerPool* pool = nullptr);
