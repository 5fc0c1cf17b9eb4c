/*
 * Turns MiniPics into fixed-size file entries and back, one entry at a time through a buffer on
 * the stack. Writing encodes, writes and then digests each MiniPic, so the digests follow the
 * file's order. Reading takes its bound from the file's size, then decodes entries into new
 * MiniPics until it meets that bound, a different marker, a short entry or a failure. FileRecords
 * collects them, and its flags tell a complete read from a partial one.
 */
#include "database/database_entries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "database/database_file.h"
#include "database/record_digest.h"

namespace {

// Offsets within a file entry (see the layout in database_file.h).
constexpr std::size_t kMarkerAt = 0;
constexpr std::size_t kNextAt = 1;
constexpr std::size_t kPrevAt = 5;
constexpr std::size_t kLandscapeAt = 9;
constexpr std::size_t kNameAt = 13;
constexpr std::size_t kLevelsAt = 77;
static_assert(kLevelsAt + kLevelsBytes == kDatabaseEntryBytes, "entry layout does not add up");

constexpr std::uint8_t kMarker = 0xFF;

// Shifting the unsigned value fixes the byte order whatever the machine's own: 1 is stored as 1,
// 0, 0, 0.
void putInt32(std::uint8_t* at, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
  at[2] = static_cast<std::uint8_t>(v >> 16);
  at[3] = static_cast<std::uint8_t>(v >> 24);
}

std::int32_t getInt32(const std::uint8_t* at) {
  const std::uint32_t v =
      std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
  return static_cast<std::int32_t>(v);
}

// Fills every byte of the entry, so a reused buffer carries nothing over from the MiniPic before.
void encodeEntry(const MiniPic& miniPic, std::uint8_t* entry) {
  entry[kMarkerAt] = kMarker;
  putInt32(entry + kNextAt, 0);
  putInt32(entry + kPrevAt, 0);
  putInt32(entry + kLandscapeAt, miniPic.landscape);
  std::memcpy(entry + kNameAt, miniPic.name, kNameBytes);
  std::memcpy(entry + kLevelsAt, miniPic.levels, kLevelsBytes);
}

// Leaves the marker to the caller, who checks it first, and does not touch miniPic's links.
void decodeEntry(const std::uint8_t* entry, MiniPic* miniPic) {
  miniPic->landscape = getInt32(entry + kLandscapeAt);
  std::memcpy(miniPic->name, entry + kNameAt, kNameBytes);
  // A name without a terminator in its field is cut to the field's 63 characters.
  miniPic->name[kNameBytes - 1] = '\0';
  std::memcpy(miniPic->levels, entry + kLevelsAt, kLevelsBytes);
}

bool writeFully(int fd, const std::uint8_t* bytes, std::size_t count, FileFailure* failure) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = write(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so it is reported as a full disk instead of being retried
    // for ever.
    if (n <= 0) {
      *failure = FileFailure::system(n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads up to count bytes at offset; the bytes read (fewer only at the end of the file).
std::size_t readAt(int fd, std::uint8_t* bytes, std::size_t count, off_t offset, bool* failed) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, bytes + done, count - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) *failed = true;
    // An end of file (0) stops here without setting failed; only an error sets it.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

bool writeEntries(int fd, const std::vector<const MiniPic*>& list, std::vector<std::uint64_t>* digests,
                  FileFailure* failure) {
  digests->clear();
  // Reserving before the first write means that running out of memory here leaves fd untouched.
  try {
    digests->reserve(list.size());
  } catch (const std::bad_alloc&) {
    *failure = FileFailure::system(ENOMEM);
    return false;
  }
  std::uint8_t entry[kDatabaseEntryBytes];
  for (const MiniPic* m : list) {
    encodeEntry(*m, entry);
    if (!writeFully(fd, entry, sizeof entry, failure)) return false;
    digests->push_back(recordDigest(*m));  // reserved: never throws
  }
  return true;
}

FileRecords::~FileRecords() {
  for (MiniPic* m : records) releaseMiniPic(m);
}

void readEntries(int fd, FileRecords* file) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    file->readFailed = true;
    return;
  }
  // The size when reading began bounds it: a file that grows meanwhile (or claims more than
  // it holds) cannot keep the reader going.
  const auto size = static_cast<unsigned long long>(info.st_size > 0 ? info.st_size : 0);
  const unsigned long long entries = size / kDatabaseEntryBytes;
  const unsigned long long most = entries < INT32_MAX ? entries : INT32_MAX;
  std::uint8_t entry[kDatabaseEntryBytes];
  unsigned long long n = 0;
  for (; n < most; ++n) {
    const off_t at = static_cast<off_t>(n * kDatabaseEntryBytes);
    // A short count is either the file's end or a failed read; readAt has set readFailed for the
    // latter.
    if (readAt(fd, entry, sizeof entry, at, &file->readFailed) != sizeof entry) break;
    if (entry[kMarkerAt] != kMarker) break;
    MiniPic* miniPic = newMiniPic();
    if (miniPic == nullptr) {
      file->readFailed = true;
      break;
    }
    decodeEntry(entry, miniPic);
    // The new MiniPic belongs to this loop until records holds it, so each failure releases it.
    // The digest goes in first and is taken out again if the record cannot follow, which keeps
    // both vectors the same length.
    try {
      file->digests.push_back(recordDigest(*miniPic));
    } catch (const std::bad_alloc&) {
      releaseMiniPic(miniPic);
      file->readFailed = true;
      break;
    }
    try {
      file->records.push_back(miniPic);
    } catch (const std::bad_alloc&) {
      file->digests.pop_back();
      releaseMiniPic(miniPic);
      file->readFailed = true;
      break;
    }
  }
  // The last test catches trailing bytes: 32890 bytes are two whole entries, but 32900 also give
  // two and leave 10 over. An empty file counts as whole; one with more than INT32_MAX entries
  // does not, since n stops short.
  file->whole = !file->readFailed && n == entries && size == entries * kDatabaseEntryBytes;
}
