/*
 * Folds the landscape, the name field and the levels, in that order, into one 64-bit state, a word
 * of 8 bytes at a time, and scrambles the state once at the end. Words are read in the machine's
 * own byte order, so a digest holds only among machines that share it.
 */
#include "database/record_digest.h"

#include <cstring>

namespace {

constexpr std::uint64_t kMultiplierA = 0x87c37b91114253d5ull;
constexpr std::uint64_t kMultiplierB = 0x4cf5ad432745937full;

std::uint64_t rotate(std::uint64_t v, int by) { return (v << by) | (v >> (64 - by)); }

std::uint64_t mixWord(std::uint64_t h, std::uint64_t word) {
  word *= kMultiplierA;
  word = rotate(word, 31);
  word *= kMultiplierB;
  h ^= word;
  return rotate(h, 27) * 5 + 0x52dce729;
}

std::uint64_t mixBytes(std::uint64_t h, const std::uint8_t* bytes, std::size_t count) {
  // mixBytes reads 8 bytes per step, so another length would read past the end.
  static_assert(kNameBytes % 8 == 0 && kLevelsBytes % 8 == 0, "whole words");
  for (std::size_t at = 0; at < count; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    h = mixWord(h, word);
  }
  return h;
}

std::uint64_t finish(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace

std::uint64_t recordDigest(const MiniPic& miniPic) {
  std::uint64_t h = mixWord(0x9e3779b97f4a7c15ull, static_cast<std::uint32_t>(miniPic.landscape));
  h = mixBytes(h, reinterpret_cast<const std::uint8_t*>(miniPic.name), kNameBytes);
  h = mixBytes(h, miniPic.levels, kLevelsBytes);
  return finish(h);
}
