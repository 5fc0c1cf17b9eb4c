// Pictures for the benchmarks, made in memory so every run measures the same input.
#pragma once

#include <cstdint>
#include <vector>

struct PixelImage;

// A width x height picture with smooth gradients and some texture, like a photo would have.
// Released with freePicture.
PixelImage* makeStructuredPicture(int width, int height, unsigned seed);

// The bytes of picture written as a 24-bit BMP file.
std::vector<std::uint8_t> bmpFileBytes(const PixelImage* picture);

// The bytes of picture as a baseline colour JPEG file of the given quality (1 to 100).
std::vector<std::uint8_t> jpegFileBytes(const PixelImage* picture, int quality);
