// The WebP reader, through libwebp: lossy and lossless pictures with or without alpha, the
// first frame of an animation; an ICCP profile is converted to sRGB and an EXIF
// orientation applied.
//
// The container is read with the demuxer, which gives the canvas size, the chunks and the
// first frame's bitstream and place on the canvas. The frame is decoded straight into the
// pixel array as blue, green, red, alpha at its place; the canvas outside it stays black,
// and alpha is then composed over black.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "common/checked_size.h"
#include "imagefile/codecs.h"
#include "imagefile/sample_rules.h"
#include "imagefile/upright_colour.h"

namespace {

struct Demuxer {
  WebPDemuxer* demux;
  ~Demuxer() { WebPDemuxDelete(demux); }
};

// The payload of the first chunk named fourcc, or an empty span.
struct Chunk {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};
Chunk firstChunk(WebPDemuxer* demux, const char* fourcc) {
  Chunk chunk;
  WebPChunkIterator it;
  if (WebPDemuxGetChunk(demux, fourcc, 1, &it)) {
    chunk.data = it.chunk.bytes;
    chunk.size = it.chunk.size;
  }
  WebPDemuxReleaseChunkIterator(&it);
  return chunk;
}

// The frame's bitstream into the canvas at its place. False when it does not decode.
bool decodeFrame(const WebPIterator& frame, std::uint8_t* pixels, std::size_t canvasWidth) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  if (WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &config.input) != VP8_STATUS_OK) return false;
  if (config.input.width != frame.width || config.input.height != frame.height) return false;
  const std::size_t stride = canvasWidth * 4;
  config.output.colorspace = MODE_BGRA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels + (static_cast<std::size_t>(frame.y_offset) * canvasWidth + frame.x_offset) * 4;
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size =
      stride * (static_cast<std::size_t>(frame.height) - 1) + static_cast<std::size_t>(frame.width) * 4;
  const bool ok = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config) == VP8_STATUS_OK;
  WebPFreeDecBuffer(&config.output);
  return ok;
}

}  // namespace

bool readWebp(const std::uint8_t* data, std::size_t size, PixelImage* picture) {
  WebPData bytes = {data, size};
  Demuxer demuxer{WebPDemux(&bytes)};
  if (demuxer.demux == nullptr) return false;
  const std::uint32_t width = WebPDemuxGetI(demuxer.demux, WEBP_FF_CANVAS_WIDTH);
  const std::uint32_t height = WebPDemuxGetI(demuxer.demux, WEBP_FF_CANVAS_HEIGHT);
  std::size_t pixelBytes;
  if (width == 0 || height == 0 || !decodedPictureBytes(width, height, &pixelBytes)) return false;

  WebPIterator frame;
  if (!WebPDemuxGetFrame(demuxer.demux, 1, &frame)) return false;
  bool ok = frame.x_offset >= 0 && frame.y_offset >= 0 && frame.width > 0 && frame.height > 0 &&
            static_cast<std::uint64_t>(frame.x_offset) + static_cast<std::uint64_t>(frame.width) <= width &&
            static_cast<std::uint64_t>(frame.y_offset) + static_cast<std::uint64_t>(frame.height) <= height;
  // A lossless frame is decoded through a picture-sized buffer of libwebp's own.
  WebPBitstreamFeatures features;
  if (ok) ok = WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features) == VP8_STATUS_OK;
  const std::size_t libraryBytes =
      ok && features.format == 2 ? static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4
                                 : 0;
  if (ok) ok = decodeFits(width, height, libraryBytes);
  std::uint8_t* pixels = nullptr;
  if (ok) {
    pixels = static_cast<std::uint8_t*>(hookAllocate(pixelBytes));
    ok = pixels != nullptr;
  }
  if (ok) {
    std::memset(pixels, 0, pixelBytes);
    ok = decodeFrame(frame, pixels, width);
  }
  WebPDemuxReleaseIterator(&frame);
  if (!ok) {
    hookRelease(pixels);
    return false;
  }
  for (std::size_t i = 0; i < pixelBytes; i += 4) {
    std::uint8_t* p = pixels + i;
    putPixel(p, p[2], p[1], p[0], p[3]);
  }

  const Chunk profile = firstChunk(demuxer.demux, "ICCP");
  const Chunk exif = firstChunk(demuxer.demux, "EXIF");
  picture->width = static_cast<std::int32_t>(width);
  picture->height = static_cast<std::int32_t>(height);
  picture->pixels = pixels;
  if (!finishPicture(picture, exif.data ? exifOrientation(exif.data, exif.size) : 1, profile.data, profile.size,
                     false)) {
    hookRelease(picture->pixels);
    *picture = PixelImage{};
    return false;
  }
  return true;
}
