// The entries of a database file (the layout is in database_file.h): writing a list as
// entries, and reading a file's entries back as records.
#pragma once

#include <cstdint>
#include <vector>

#include "common/file_failure.h"
#include "database/minipic.h"

// Writes the MiniPics of list, in its order, as entries to fd from its current offset, and
// gives each one's recordDigest in that order. False, with *failure set, when a write fails.
// Reads nothing of a MiniPic but its record (never its links).
bool writeEntries(int fd, const std::vector<const MiniPic*>& list, std::vector<std::uint64_t>* digests,
                  FileFailure* failure);

// A file's records in the file's order, owned here until taken.
struct FileRecords {
  FileRecords() = default;
  ~FileRecords();
  FileRecords(const FileRecords&) = delete;
  FileRecords& operator=(const FileRecords&) = delete;

  std::vector<MiniPic*> records;       // entry n of the file; nullptr once taken
  std::vector<std::uint64_t> digests;  // recordDigest of each
  bool whole = false;                  // the file is nothing but whole entries behind 0xFF, all of them read
  bool readFailed = false;             // a read failed or memory ran out: what is here is only a part
};

// Reads fd's entries from its start, never more than the file held when reading began:
// reading stops at a marker other than 0xFF and drops an entry the file ends inside, at
// most as many as a database counts.
void readEntries(int fd, FileRecords* file);
