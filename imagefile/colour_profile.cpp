// Converting decoded pictures to sRGB with Little CMS: from an embedded ICC profile, or
// from the primaries of an nclx colour description.
//
// Each conversion has a Little CMS context of its own, so conversions on several threads
// share nothing. Pixels are converted in place, row by row; byte 3 is left as it is.
#include <lcms2.h>

#include "imagefile/upright_colour.h"

namespace {

// One grey byte in each 4-byte pixel: the grey value is byte 0, the other three are passed over.
constexpr cmsUInt32Number kGreyInPixel = COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(3);

void transformRows(PixelImage* picture, cmsContext context, cmsHPROFILE input, bool grey) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(context);
  if (srgb == nullptr) return;
  cmsHTRANSFORM transform =
      cmsCreateTransformTHR(context, input, grey ? kGreyInPixel : TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
  if (transform != nullptr) {
    const auto width = static_cast<std::size_t>(picture->width);
    for (std::int32_t y = 0; y < picture->height; ++y) {
      std::uint8_t* row = picture->pixels + static_cast<std::size_t>(y) * width * 4;
      cmsDoTransform(transform, row, row, static_cast<cmsUInt32Number>(width));
    }
    cmsDeleteTransform(transform);
  }
  cmsCloseProfile(srgb);
}

bool usable(const PixelImage* picture) {
  return picture != nullptr && picture->pixels != nullptr && picture->width > 0 && picture->height > 0;
}

}  // namespace

void convertProfileToSrgb(PixelImage* picture, const std::uint8_t* profile, std::size_t size, bool grey) {
  if (!usable(picture) || profile == nullptr || size == 0 || size > UINT32_MAX) return;
  cmsContext context = cmsCreateContext(nullptr, nullptr);
  if (context == nullptr) return;
  // The profile's colour space, bytes 16 to 19 of its header (read here: a damaged profile
  // may hold any number there, which no enumeration of Little CMS names).
  const std::uint32_t space = size < 20 ? 0
                                        : (std::uint32_t{profile[16]} << 24) | (std::uint32_t{profile[17]} << 16) |
                                              (std::uint32_t{profile[18]} << 8) | profile[19];
  const std::uint32_t wanted = grey ? 0x47524159u /* GRAY */ : 0x52474220u /* RGB */;
  cmsHPROFILE input =
      space == wanted ? cmsOpenProfileFromMemTHR(context, profile, static_cast<cmsUInt32Number>(size)) : nullptr;
  if (input != nullptr) {
    transformRows(picture, context, input, grey);
    cmsCloseProfile(input);
  }
  cmsDeleteContext(context);
}

void convertNclxToSrgb(PixelImage* picture, const NclxColour& colour) {
  if (!usable(picture) || colour.primaries == 1 || colour.primaries == 2) return;
  // The sRGB curve, and the video curves (BT.709, BT.601, BT.2020) shown as sRGB shows them.
  const int t = colour.transfer;
  if (t != 1 && t != 2 && t != 6 && t != 13 && t != 14 && t != 15) return;
  cmsContext context = cmsCreateContext(nullptr, nullptr);
  if (context == nullptr) return;
  const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(context, 4, srgbCurve);
  const cmsCIExyY white = {colour.white[0], colour.white[1], 1};
  const cmsCIExyYTRIPLE primaries = {
      {colour.red[0], colour.red[1], 1}, {colour.green[0], colour.green[1], 1}, {colour.blue[0], colour.blue[1], 1}};
  if (curve != nullptr && white.y > 0 && primaries.Red.y > 0 && primaries.Green.y > 0 && primaries.Blue.y > 0) {
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE input = cmsCreateRGBProfileTHR(context, &white, &primaries, curves);
    if (input != nullptr) {
      transformRows(picture, context, input, false);
      cmsCloseProfile(input);
    }
  }
  if (curve != nullptr) cmsFreeToneCurve(curve);
  cmsDeleteContext(context);
}
