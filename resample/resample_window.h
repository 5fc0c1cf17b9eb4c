// How the output grid lies over the source, shared by the three filters.
#pragma once

#include <cstdint>

#include "imagefile/pixel_image.h"
#include "resample/resample.h"

// Factors, steps and the window's start, all in single precision because every filter's
// boundaries are built from these stored values and must round the same way each time.
struct ResampleWindow {
  float sx = 0;     // output pixels per source pixel, across
  float sy = 0;     // and down
  float stepX = 0;  // source pixels one output pixel covers, across
  float stepY = 0;  // and down
  float x0 = 0;     // source position where output column 0 starts
  float y0 = 0;     // and output row 0
};

// The window for making a width x height picture from a sourceWidth x sourceHeight one under
// the aspect rule (fit, fill, anything else stretches). All four sizes must be at least 1.
ResampleWindow placeWindow(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t width, std::int32_t height,
                           ResampleAspect aspect);

// The next boundary: the previous stored one plus the step, rounded to single precision.
// Boundaries are always built this way, never by multiplying, so every filter sees the same.
inline float addStep(float position, float step) {
  return static_cast<float>(static_cast<double>(position) + static_cast<double>(step));
}

// The boundary count steps after start, reached by adding the step one at a time as a walk
// from start does, so that a band's first boundary is the very one the whole walk reaches.
inline float walkSteps(float start, float step, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) start = addStep(start, step);
  return start;
}

// The filters. Each fills out (already allocated, all zero, at least 1 x 1) with the output
// rows from firstRow on (out.height of them) from source (at least 1 x 1), which is only
// read. Pixels they leave alone stay black with byte 3 zero.
void nearestSample(const PixelImage& source, const ResampleWindow& window, std::int32_t firstRow, PixelImage& out);
void boxAverage(const PixelImage& source, const ResampleWindow& window, std::int32_t firstRow, PixelImage& out);
void areaBilinear(const PixelImage& source, const ResampleWindow& window, std::int32_t firstRow, PixelImage& out);
