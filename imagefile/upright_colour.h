// What a reader does last: turns the decoded picture upright as the file's orientation
// asks and converts it from the file's colour profile to sRGB. A picture with neither
// (orientation 1, no profile) is left exactly as decoded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagefile/pixel_image.h"

// The primaries and transfer of a HEIF or AVIF file's nclx colour description, as ISO/IEC
// 23091-2 numbers them (1 BT.709, 2 unspecified, 12 Display P3 ...; transfer 13 sRGB).
struct NclxColour {
  int primaries = 2;
  int transfer = 2;
  float red[2] = {}, green[2] = {}, blue[2] = {}, white[2] = {};  // chromaticities x, y
};

// The orientation (1 to 8, as EXIF and TIFF number them) that EXIF data records: 1 when it
// records none, or the data is not EXIF. data may start with "Exif\0\0" (as in JPEG) or
// with the TIFF header itself (as in PNG and WebP).
int exifOrientation(const std::uint8_t* data, std::size_t size);

// Turns picture's pixels so that they show as orientation says they are meant to (2 to 8;
// anything else leaves them). Orientations 5 to 8 swap width and height and need a second
// pixel array for the turn. False (picture unchanged) when that cannot be had.
bool orientPicture(PixelImage* picture, int orientation);

// Converts picture's colours from the ICC profile to sRGB with Little CMS, perceptual
// intent. A profile Little CMS cannot read, or one for other colours than the picture's
// (grey for grey pictures, RGB otherwise), leaves the picture as it is. grey: every pixel
// holds one grey value in all three bytes.
void convertProfileToSrgb(PixelImage* picture, const std::uint8_t* profile, std::size_t size, bool grey);

// The same for an nclx description whose primaries are not sRGB's; nothing for BT.709 or
// unspecified primaries, or a transfer other than the sRGB and video curves.
void convertNclxToSrgb(PixelImage* picture, const NclxColour& colour);

// The last step of a reader: the profile, then the orientation. False when the turn could
// not get its memory; the caller then fails the load and releases the picture.
bool finishPicture(PixelImage* picture, int orientation, const std::uint8_t* profile, std::size_t profileSize,
                   bool grey);
