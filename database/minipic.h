// A MiniPic: one picture of the database, kept only as five reduced copies; and a database
// of them, a doubly linked list newest first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/database_file_state.h"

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
// A database name and its terminator.
constexpr std::size_t kDatabaseNameBytes = 512;

struct MiniPic {
  MiniPic* next;
  MiniPic* prev;
  std::int32_t landscape;  // non-zero: the source was strictly wider than tall
  char name[kNameBytes];   // lower-case file name, zero-terminated, at most 63 characters
  std::uint8_t levels[kLevelsBytes];
};

inline int levelWidth(const MiniPic& m, int level) {
  return m.landscape ? kLevelLongSide[level] : kLevelShortSide[level];
}
inline int levelHeight(const MiniPic& m, int level) {
  return m.landscape ? kLevelShortSide[level] : kLevelLongSide[level];
}
inline std::uint8_t* levelPixels(MiniPic& m, int level) { return m.levels + kLevelOffset[level]; }
inline const std::uint8_t* levelPixels(const MiniPic& m, int level) { return m.levels + kLevelOffset[level]; }

// A database: its MiniPics as a doubly linked list, newest first, and the name it is
// stored under. It owns its MiniPics and releases them when it goes.
struct MiniPicDatabase {
  MiniPic* head = nullptr;             // newest first; each MiniPic from newMiniPic
  std::int32_t count = 0;              // MiniPics in the list
  char name[kDatabaseNameBytes] = {};  // at most 511 characters; the file is databaseFileName(name)
  DatabaseFileState file;              // what the database knows of its file (database_file.h)

  MiniPicDatabase() = default;
  // An empty database of that name (cut to 511 characters).
  explicit MiniPicDatabase(const char* databaseName);
  ~MiniPicDatabase();
  MiniPicDatabase(const MiniPicDatabase&) = delete;
  MiniPicDatabase& operator=(const MiniPicDatabase&) = delete;

  // Releases every MiniPic; the name stays.
  void clear();
};

// A zeroed MiniPic from the aligned scratch buffers, or nullptr when memory runs out.
MiniPic* newMiniPic();
// Releases one MiniPic made by newMiniPic; nullptr is ignored.
void releaseMiniPic(MiniPic* miniPic);

// Puts miniPic (not in any list) in front of database's list, as every addition does.
void linkAtHead(MiniPicDatabase& database, MiniPic* miniPic);

// Unlinks miniPic from database and releases it; false (nothing changed) when it is not in
// the list.
bool unlinkMiniPic(MiniPicDatabase& database, MiniPic* miniPic);
