/*
 * Runs a reader between two looks at the live block count: a refusal must leave the count as it
 * was, a success must raise it by one. The pixels are then read through and released here. A
 * broken check aborts the process, which a fuzzer sees as a crash.
 */
#include "fuzz/reader_checks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_allocation.h"

void checkContract(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "contract broken: %s\n", what);
  std::abort();
}

std::uint32_t touchPixels(const PixelImage& picture) {
  const std::size_t bytes = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4;
  std::uint64_t sum = 0;
  std::size_t i = 0;
  // memcpy reads words at any alignment. A 3 x 1 picture has 12 bytes: one word here, then 4
  // single bytes below.
  for (; i + 8 <= bytes; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, picture.pixels + i, 8);
    sum = sum * 31 + word;
  }
  for (; i < bytes; ++i) sum = sum * 31 + picture.pixels[i];
  return static_cast<std::uint32_t>(sum ^ (sum >> 32));
}

FuzzOutcome fuzzReader(PictureReader reader, const std::uint8_t* data, std::size_t size) {
  installFuzzAllocation();
  const long before = liveFuzzBlocks();
  PixelImage picture;
  if (!reader(data, size, &picture)) {
    checkContract(liveFuzzBlocks() == before, "a failed read left blocks allocated");
    return FuzzOutcome::Refused;
  }
  checkContract(picture.width > 0 && picture.height > 0, "a decoded picture has a side below 1");
  checkContract(picture.pixels != nullptr, "a decoded picture has no pixels");
  checkContract(liveFuzzBlocks() == before + 1, "a decoded picture holds more than its pixels");
  volatile std::uint32_t sink = touchPixels(picture);
  (void)sink;
  hookRelease(picture.pixels);
  return FuzzOutcome::Decoded;
}
