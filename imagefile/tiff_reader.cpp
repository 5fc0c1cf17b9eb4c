// The TIFF reader, through libtiff: the first page, 1 to 16 bits a sample, every colour
// model and layout libtiff's RGBA interface converts (grey, palette, RGB, CMYK, YCbCr,
// strips and tiles), alpha composed over black (libtiff premultiplies unassociated alpha),
// 16-bit samples rounded to 8 bits as (v + 128) / 257, which equals (v x 255 + 32767) /
// 65535. The rows are read in the order they are stored and then turned upright by our own
// orientation step, as for every other type; an ICC profile is converted to sRGB.
#include <cstring>

#include "common/checked_size.h"
#include "imagefile/codecs.h"
#include "imagefile/tiff_io.h"
#include "imagefile/upright_colour.h"

namespace {

// The buffer libtiff's RGBA interface reads into: one strip or tile, times the samples of a
// picture stored plane by plane.
std::uint64_t readBufferBytes(TIFF* tiff) {
  std::uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const std::uint64_t unit = TIFFIsTiled(tiff) ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
  return planar == PLANARCONFIG_SEPARATE ? unit * (samples > 0 ? samples : 1) : unit;
}

bool decode(TIFF* tiff, PixelImage* picture) {
  std::uint32_t width = 0, height = 0;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
    return false;
  std::size_t pixelBytes;
  const std::uint64_t bufferBytes = readBufferBytes(tiff);
  if (width == 0 || height == 0 || !decodedPictureBytes(width, height, &pixelBytes) ||
      bufferBytes > kMaxDecodedPictureBytes || !decodeFits(width, height, static_cast<std::size_t>(bufferBytes)))
    return false;
  char message[1024];
  if (!TIFFRGBAImageOK(tiff, message)) return false;
  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, tiff, 1, message)) return false;
  if (image.width != width || image.height != height) {
    TIFFRGBAImageEnd(&image);
    return false;
  }
  // Stored order: no flips by libtiff, whatever the orientation tag says.
  image.orientation = ORIENTATION_TOPLEFT;
  image.req_orientation = ORIENTATION_TOPLEFT;
  auto* pixels = static_cast<std::uint8_t*>(hookAllocate(pixelBytes));
  if (pixels == nullptr) {
    TIFFRGBAImageEnd(&image);
    return false;
  }
  std::memset(pixels, 0, pixelBytes);
  auto* raster = reinterpret_cast<std::uint32_t*>(pixels);
  const bool ok = TIFFRGBAImageGet(&image, raster, width, height) != 0;
  TIFFRGBAImageEnd(&image);
  if (!ok) {
    hookRelease(pixels);
    return false;
  }
  // Each raster word holds red in its low byte, then green, blue and alpha (already composed).
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    const std::uint32_t v = raster[i];
    std::uint8_t* p = pixels + i * 4;
    p[0] = static_cast<std::uint8_t>(v >> 16);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v);
    p[3] = 0;
  }

  std::uint16_t orientation = ORIENTATION_TOPLEFT, photometric = PHOTOMETRIC_RGB, samples = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  std::uint32_t profileSize = 0;
  void* profile = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profileSize, &profile)) profile = nullptr;
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  picture->width = static_cast<std::int32_t>(width);
  picture->height = static_cast<std::int32_t>(height);
  picture->pixels = pixels;
  if (!finishPicture(picture, orientation, static_cast<const std::uint8_t*>(profile), profile ? profileSize : 0,
                     grey)) {
    hookRelease(picture->pixels);
    *picture = PixelImage{};
    return false;
  }
  return true;
}

}  // namespace

bool readTiff(const std::uint8_t* data, std::size_t size, PixelImage* picture) {
  TiffMemory memory{data, size, 0};
  TIFF* tiff = openTiffInMemory(&memory);
  if (tiff == nullptr) return false;
  const bool ok = decode(tiff, picture);
  TIFFClose(tiff);
  return ok;
}
