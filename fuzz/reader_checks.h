// The checks every picture reader target makes: the reader's contract of codecs.h, and a
// read of every pixel byte so that a sanitizer sees pixels the reader never wrote.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_target.h"
#include "imagefile/codecs.h"

// Runs reader over the bytes and checks that on success it handed out exactly one block
// (the pixels) for a picture of positive size, and on failure left nothing allocated.
FuzzOutcome fuzzReader(PictureReader reader, const std::uint8_t* data, std::size_t size);

// Reads every pixel byte of picture; returns a checksum so the reads are not dropped.
std::uint32_t touchPixels(const PixelImage& picture);
