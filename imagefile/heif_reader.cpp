// The HEIF reader, through libheif: HEIC (HEVC) and AVIF (AV1) files, the primary image
// with the transformations the file asks for (rotation, mirroring, cropping: libheif
// applies them), alpha composed over black, more than 8 bits a sample rounded to 8. An ICC
// colour profile is converted to sRGB; failing that, nclx primaries other than sRGB's.
// The EXIF orientation of a HEIF file is not applied: the file's own transformations are
// the ones that count, and viewers that applied both would turn the picture twice.
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/checked_size.h"
#include "imagefile/codecs.h"
#include "imagefile/sample_rules.h"
#include "imagefile/upright_colour.h"

namespace {

// libheif refuses images with a side beyond this itself, its decoded planes included (a
// coded stream may claim another size than the file's boxes): the largest side of a picture
// of the readers' cap, and above any phone's.
constexpr int kMaxHeifSide = 16384;
// The side libheif is held to for a small picture: its tiles (a phone's are 512 a side)
// decode at their own size, a few megabytes at most.
constexpr int kLeastHeifLimit = 1024;

struct Context {
  heif_context* ctx = heif_context_alloc();
  ~Context() { heif_context_free(ctx); }
};
struct Handle {
  heif_image_handle* handle = nullptr;
  ~Handle() { heif_image_handle_release(handle); }
};
struct Image {
  heif_image* image = nullptr;
  ~Image() { heif_image_release(image); }
};

// The buffers libheif holds while it decodes a picture of this many pixels: the decoder's
// planes (up to three full planes) and the interleaved picture it converts them to.
std::size_t libraryBytes(std::size_t pixels, bool alpha, bool deep) {
  const std::size_t sample = deep ? 2 : 1;
  return pixels * sample * ((alpha ? 4 : 3) + 4);
}

bool convert(const heif_image* image, bool alpha, bool deep, std::uint8_t* pixels, std::size_t width,
             std::size_t height) {
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  if (plane == nullptr || stride <= 0) return false;
  const std::size_t channels = alpha ? 4 : 3;
  const std::size_t sample = deep ? 2 : 1;
  if (static_cast<std::size_t>(stride) < width * channels * sample) return false;
  int bits = heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
  if (bits < 1 || bits > 16) bits = deep ? 16 : 8;
  const std::uint32_t maximum = (1u << bits) - 1;
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* in = plane + y * static_cast<std::size_t>(stride);
    std::uint8_t* out = pixels + y * width * 4;
    for (std::size_t x = 0; x < width; ++x, in += channels * sample, out += 4) {
      std::uint8_t c[4] = {0, 0, 0, 255};
      for (std::size_t k = 0; k < channels; ++k)
        c[k] = deep ? roundSampleTo8(in[2 * k] | (in[2 * k + 1] << 8), maximum) : in[k];
      putPixel(out, c[0], c[1], c[2], c[3]);
    }
  }
  return true;
}

void convertColour(const heif_image_handle* handle, PixelImage* picture) {
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
    const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size == 0 || size > (std::size_t{16} << 20)) return;
    std::vector<std::uint8_t> profile(size);
    if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code == heif_error_Ok)
      convertProfileToSrgb(picture, profile.data(), size, false);
    return;
  }
  heif_color_profile_nclx* nclx = nullptr;
  // libheif may hand out the record with an error too: it is released either way.
  const bool found = heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok;
  if (!found || nclx == nullptr) {
    heif_nclx_color_profile_free(nclx);
    return;
  }
  NclxColour colour;
  colour.primaries = nclx->color_primaries;
  colour.transfer = nclx->transfer_characteristics;
  colour.red[0] = nclx->color_primary_red_x;
  colour.red[1] = nclx->color_primary_red_y;
  colour.green[0] = nclx->color_primary_green_x;
  colour.green[1] = nclx->color_primary_green_y;
  colour.blue[0] = nclx->color_primary_blue_x;
  colour.blue[1] = nclx->color_primary_blue_y;
  colour.white[0] = nclx->color_primary_white_x;
  colour.white[1] = nclx->color_primary_white_y;
  heif_nclx_color_profile_free(nclx);
  convertNclxToSrgb(picture, colour);
}

}  // namespace

bool readHeif(const std::uint8_t* data, std::size_t size, PixelImage* picture) {
  Context context;
  if (context.ctx == nullptr) return false;
  heif_context_set_maximum_image_size_limit(context.ctx, kMaxHeifSide);
  // Grid tiles on the calling thread: the import already decodes files side by side.
  heif_context_set_max_decoding_threads(context.ctx, 0);
  if (heif_context_read_from_memory_without_copy(context.ctx, data, size, nullptr).code != heif_error_Ok) return false;
  Handle handle;
  if (heif_context_get_primary_image_handle(context.ctx, &handle.handle).code != heif_error_Ok) return false;
  const int claimedWidth = heif_image_handle_get_width(handle.handle);
  const int claimedHeight = heif_image_handle_get_height(handle.handle);
  const bool alpha = heif_image_handle_has_alpha_channel(handle.handle) != 0;
  const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle.handle) > 8;
  // The coded size (before cropping and turning) is what the decoder allocates.
  const int codedWidth = heif_image_handle_get_ispe_width(handle.handle);
  const int codedHeight = heif_image_handle_get_ispe_height(handle.handle);
  std::size_t codedBytes;
  if (codedWidth > 0 && codedHeight > 0 &&
      (!decodedPictureBytes(codedWidth, codedHeight, &codedBytes) ||
       !decodeFits(codedWidth, codedHeight, libraryBytes(codedBytes / 4, alpha, deep))))
    return false;
  std::size_t pixelBytes;
  if (claimedWidth <= 0 || claimedHeight <= 0 || !decodedPictureBytes(claimedWidth, claimedHeight, &pixelBytes) ||
      !decodeFits(claimedWidth, claimedHeight, libraryBytes(pixelBytes / 4, alpha, deep)))
    return false;
  // libheif decodes each image at the size its own boxes give, a grid at its grid box's,
  // which a file may set far beyond the size it claims (a 12 x 272 picture decoded at
  // 8192 x 3843, and refused only then): no image of this decode may have a side beyond
  // twice the picture's longest, or kLeastHeifLimit for a small one (a grid's tile may be
  // larger than the picture).
  const int longest = std::max({claimedWidth, claimedHeight, codedWidth, codedHeight});
  heif_context_set_maximum_image_size_limit(
      context.ctx, longest > kMaxHeifSide / 2 ? kMaxHeifSide : std::max(kLeastHeifLimit, 2 * longest));
  // Ours first, so that a picture the allocator refuses costs no decode.
  auto* pixels = static_cast<std::uint8_t*>(hookAllocate(pixelBytes));
  if (pixels == nullptr) return false;

  const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                  : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  Image image;
  bool ok = heif_decode_image(handle.handle, &image.image, heif_colorspace_RGB, chroma, nullptr).code == heif_error_Ok;
  // The size after the transformations must be the one the handle gave.
  ok = ok && heif_image_get_width(image.image, heif_channel_interleaved) == claimedWidth &&
       heif_image_get_height(image.image, heif_channel_interleaved) == claimedHeight &&
       convert(image.image, alpha, deep, pixels, static_cast<std::size_t>(claimedWidth),
               static_cast<std::size_t>(claimedHeight));
  if (!ok) {
    hookRelease(pixels);
    return false;
  }
  picture->width = claimedWidth;
  picture->height = claimedHeight;
  picture->pixels = pixels;
  convertColour(handle.handle, picture);
  return true;
}
