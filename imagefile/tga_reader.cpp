// The TGA reader, through stb_image (Debian's libstb-dev header, built here for TGA alone):
// colour-mapped, true-colour and grey pictures, run-length or not, either row order. Its
// allocations go through our hooks, so its result block becomes the pixel array.
#include <cstring>

#include "common/checked_size.h"
#include "imagefile/codecs.h"
#include "imagefile/sample_rules.h"

namespace {

// stb has no sized reallocation of its own; TGA reading never asks for one, but the build
// of the header needs it.
[[maybe_unused]] void* reallocateThroughHooks(void* block, std::size_t oldSize, std::size_t newSize) {
  void* grown = hookAllocate(newSize);
  if (grown != nullptr && block != nullptr) std::memcpy(grown, block, oldSize < newSize ? oldSize : newSize);
  if (grown != nullptr) hookRelease(block);
  return grown;
}

}  // namespace

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS 65535
#define STBI_MALLOC(bytes) hookAllocate(bytes)
#define STBI_FREE(block) hookRelease(block)
#define STBI_REALLOC_SIZED(block, oldSize, newSize) reallocateThroughHooks(block, oldSize, newSize)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace {

// The file as stb reads it through callbacks: a read at the end means stb wanted bytes the
// file does not have (stb would go on with zeros), so the file was cut short.
struct TgaSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
  bool starved;
};

int readSome(void* user, char* out, int count) {
  auto* s = static_cast<TgaSource*>(user);
  std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
  if (n > s->size - s->position) n = s->size - s->position;
  if (n == 0 && count > 0) s->starved = true;
  std::memcpy(out, s->data + s->position, n);
  s->position += n;
  return static_cast<int>(n);
}

void skipSome(void* user, int count) {
  auto* s = static_cast<TgaSource*>(user);
  if (count < 0) {
    const std::size_t back = static_cast<std::size_t>(-static_cast<long>(count));
    s->position = back > s->position ? 0 : s->position - back;
  } else {
    s->position += static_cast<std::size_t>(count) > s->size - s->position ? s->size - s->position
                                                                           : static_cast<std::size_t>(count);
  }
}

int atEnd(void* user) {
  auto* s = static_cast<TgaSource*>(user);
  return s->position >= s->size;
}

// Whether the file can hold the pixels its header claims: raw pictures need every pixel's
// bytes, run-length ones at least a packet (a count byte and one pixel) for every 128
// pixels. A short file that claims a huge picture then fails before stb allocates it.
bool holdsItsPixels(const std::uint8_t* data, std::size_t size, int width, int height) {
  if (size < 18) return false;
  const unsigned type = data[2];
  const std::size_t mapLength = data[5] | (data[6] << 8);
  const std::size_t mapBytes = data[1] != 0 ? mapLength * ((data[7] + 7u) / 8u) : 0;
  const std::size_t start = 18 + std::size_t{data[0]} + mapBytes;
  const std::size_t depth = (data[16] + 7u) / 8u;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::size_t sampleBytes = depth == 0 ? 1 : depth;
  const std::size_t needed = type >= 9 ? (pixels + 127) / 128 * (1 + sampleBytes) : pixels * sampleBytes;
  return size >= start && size - start >= needed;
}

}  // namespace

bool readTga(const std::uint8_t* data, std::size_t size, PixelImage* picture) {
  if (size > 0x7FFFFFFF) return false;
  int width = 0, height = 0, components = 0;
  if (!stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &components)) return false;
  // stb holds the file's samples and then, converting them, the 4-byte result.
  std::size_t pixelBytes;
  if (width <= 0 || height <= 0 || !decodedPictureBytes(width, height, &pixelBytes) ||
      !decodeFits(width, height, pixelBytes) || !holdsItsPixels(data, size, width, height))
    return false;
  const stbi_io_callbacks callbacks = {readSome, skipSome, atEnd};
  TgaSource source{data, size, 0, false};
  int w = 0, h = 0;
  stbi_uc* pixels = stbi_load_from_callbacks(&callbacks, &source, &w, &h, &components, 4);
  if (pixels == nullptr) return false;
  if (w != width || h != height || source.starved) {
    hookRelease(pixels);
    return false;
  }
  for (std::size_t i = 0; i < pixelBytes; i += 4) {
    std::uint8_t* p = pixels + i;
    putPixel(p, p[0], p[1], p[2], p[3]);
  }
  picture->width = width;
  picture->height = height;
  picture->pixels = pixels;
  return true;
}
