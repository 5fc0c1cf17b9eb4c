// The two rules every reader follows when a file holds more than 8-bit colour: samples of
// more bits round to the nearest 8-bit value, and a transparent pixel is composed over
// black. Each sample (alpha too) is rounded first, then the colour is composed.
#pragma once

#include <cstdint>

// v of 0 to maximum (1 to 65535) to 0 to 255, to the nearest: (v x 255 + maximum / 2) /
// maximum; for 16 bits (v x 255 + 32767) / 65535.
inline std::uint8_t roundSampleTo8(std::uint32_t v, std::uint32_t maximum) {
  if (v >= maximum) return 255;
  return static_cast<std::uint8_t>((v * 255 + maximum / 2) / maximum);
}

// A colour of coverage alpha over black: colour x alpha / 255, to the nearest.
inline std::uint8_t overBlack(std::uint8_t colour, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((colour * alpha + 127) / 255);
}

// Sets a PixelImage pixel from 8-bit red, green, blue and alpha.
inline void putPixel(std::uint8_t* pixel, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                     std::uint8_t alpha = 255) {
  pixel[0] = overBlack(blue, alpha);
  pixel[1] = overBlack(green, alpha);
  pixel[2] = overBlack(red, alpha);
  pixel[3] = 0;
}
