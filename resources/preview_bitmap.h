// Bitmap 102: the preview's start picture, 512 x 512 pixels, every one black.
#pragma once

#include <cstdint>

constexpr int kPreviewBitmapSide = 512;
constexpr std::uint32_t kPreviewBitmapColour = 0x000000;  // 0x00RRGGBB of every pixel
