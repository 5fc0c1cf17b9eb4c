// A MiniPic: one picture of the database, kept only as five reduced copies, and the one
// open database, a doubly linked list newest first.
#pragma once

#include <cstddef>
#include <cstdint>

// Sizes of the five levels of a landscape MiniPic (portrait ones swap width and height).
constexpr int kLevelCount = 5;
constexpr int kLevelLongSide[kLevelCount] = {64, 32, 16, 8, 4};
constexpr int kLevelShortSide[kLevelCount] = {48, 24, 12, 6, 3};
// Byte offset of each level within MiniPic::levels, and the bytes of all five.
constexpr std::size_t kLevelOffset[kLevelCount] = {0, 12288, 15360, 16128, 16320};
constexpr std::size_t kLevelsBytes = 16368;
constexpr std::size_t kNameBytes = 64;
// One record in the database file: landscape, name and levels behind two 4-byte links.
constexpr std::size_t kMiniPicRecordBytes = 16444;

struct MiniPic {
  MiniPic* next;
  MiniPic* prev;
  std::int32_t landscape;    // non-zero: the source was strictly wider than tall
  char name[kNameBytes];     // lower-case file name, zero-terminated, at most 63 characters
  std::uint8_t levels[kLevelsBytes];
};

inline int levelWidth(const MiniPic& m, int level) {
  return m.landscape ? kLevelLongSide[level] : kLevelShortSide[level];
}
inline int levelHeight(const MiniPic& m, int level) {
  return m.landscape ? kLevelShortSide[level] : kLevelLongSide[level];
}
inline std::uint8_t* levelPixels(MiniPic& m, int level) { return m.levels + kLevelOffset[level]; }
inline const std::uint8_t* levelPixels(const MiniPic& m, int level) {
  return m.levels + kLevelOffset[level];
}

struct MiniPicDatabase {
  MiniPic* head = nullptr;  // newest first
  std::int32_t count = 0;
};
