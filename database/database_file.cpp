#include "database/database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/engine_events.h"

namespace {

// Offsets within a file entry (see the layout in the header).
constexpr std::size_t kMarkerAt = 0;
constexpr std::size_t kNextAt = 1;
constexpr std::size_t kPrevAt = 5;
constexpr std::size_t kLandscapeAt = 9;
constexpr std::size_t kNameAt = 13;
constexpr std::size_t kLevelsAt = 77;
static_assert(kLevelsAt + kLevelsBytes == kDatabaseEntryBytes, "entry layout does not add up");

constexpr std::uint8_t kMarker = 0xFF;

void putInt32(std::uint8_t* at, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
  at[2] = static_cast<std::uint8_t>(v >> 16);
  at[3] = static_cast<std::uint8_t>(v >> 24);
}

std::int32_t getInt32(const std::uint8_t* at) {
  const std::uint32_t v = std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 |
                          std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
  return static_cast<std::int32_t>(v);
}

void encodeEntry(const MiniPic& miniPic, std::uint8_t* entry) {
  entry[kMarkerAt] = kMarker;
  putInt32(entry + kNextAt, 0);
  putInt32(entry + kPrevAt, 0);
  putInt32(entry + kLandscapeAt, miniPic.landscape);
  std::memcpy(entry + kNameAt, miniPic.name, kNameBytes);
  std::memcpy(entry + kLevelsAt, miniPic.levels, kLevelsBytes);
}

// The record behind a marker (entry without its first byte) into miniPic.
void decodeRecord(const std::uint8_t* record, MiniPic* miniPic) {
  miniPic->landscape = getInt32(record + kLandscapeAt - 1);
  std::memcpy(miniPic->name, record + kNameAt - 1, kNameBytes);
  // A name without a terminator in its field is cut to the field's 63 characters.
  miniPic->name[kNameBytes - 1] = '\0';
  std::memcpy(miniPic->levels, record + kLevelsAt - 1, kLevelsBytes);
}

// Writes every entry of database to fd; false when a write fails.
bool writeEntries(int fd, const MiniPicDatabase& database) {
  std::uint8_t entry[kDatabaseEntryBytes];
  for (const MiniPic* m = database.head; m != nullptr; m = m->next) {
    encodeEntry(*m, entry);
    std::size_t done = 0;
    while (done < sizeof entry) {
      const ssize_t n = write(fd, entry + done, sizeof entry - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
  }
  return true;
}

// Creates a new file in path's directory under a short name no other file has, so that
// even a name near the file system's limit gets one. -1 when none can be made.
int createTemporaryBeside(const std::string& path, std::string* temporary) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temporary = directory + ".qdb-save-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    const int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::string databaseFileName(const char* name) {
  std::string fileName = name;
  if (fileName.find(".qdb") == std::string::npos) fileName += ".qdb";
  return fileName;
}

bool saveDatabase(const MiniPicDatabase& database, bool unchanged) {
  const char* name = database.name;
  const std::string fileName = databaseFileName(name);
  struct stat current {};
  if (unchanged && stat(fileName.c_str(), &current) == 0 && S_ISREG(current.st_mode) &&
      static_cast<std::uint64_t>(current.st_size) ==
          static_cast<std::uint64_t>(database.count) * kDatabaseEntryBytes) {
    emitStatusf("Saving Database: %s", name);
    emitStatus("");
    return true;
  }
  std::string temporary;
  const int fd = createTemporaryBeside(fileName, &temporary);
  if (fd < 0) {
    emitStatusf("Cannot save database: %s", name);
    return false;
  }
  emitStatusf("Saving Database: %s", name);
  // The replacement keeps the old file's permissions.
  struct stat old {};
  if (stat(fileName.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
  bool written = writeEntries(fd, database);
  written = (close(fd) == 0) && written;
  if (written && std::rename(temporary.c_str(), fileName.c_str()) == 0) {
    emitStatus("");
    return true;
  }
  unlink(temporary.c_str());
  emitStatusf("Cannot save database: %s", name);
  return false;
}

DatabaseLoad loadDatabase(MiniPicDatabase& database) {
  DatabaseLoad load;
  database.clear();
  emitDatabaseChanged(database, DatabaseChange::Opened);
  const std::string fileName = databaseFileName(database.name);
  std::FILE* file = std::fopen(fileName.c_str(), "rb");
  if (file == nullptr) return load;
  load.fileRead = true;
  emitStatusf("Loading Database: %s", database.name);
  std::uint8_t record[kMiniPicRecordBytes];
  int marker;
  while ((marker = std::fgetc(file)) == kMarker) {
    // A file that ends inside a record loses that record rather than keep unread pixels.
    if (std::fread(record, 1, sizeof record, file) != sizeof record) break;
    MiniPic* miniPic = newMiniPic();
    if (miniPic == nullptr) break;
    decodeRecord(record, miniPic);
    linkAtHead(database, miniPic);
  }
  emitStatus("");
  std::fclose(file);
  emitDatabaseChanged(database, DatabaseChange::Loaded);
  return load;
}
