// What a database knows of its file between a load and the saves after it: which file it
// last read or wrote (to see that another program changed it since), the records that file
// held (to bring another program's change in, see database_merge.h), and the file's change
// lock while the batch tool holds it for a whole command.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "common/file_failure.h"

// One state of a file: any write, truncation, rename over it or change of its attributes
// gives another (a rename over it gives another inode; every write moves the change times).
struct FileStamp {
  bool present = false;  // false: there was no file
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
};

struct stat;
FileStamp stampOf(const struct stat& info);
bool sameStamp(const FileStamp& a, const FileStamp& b);

class DatabaseFileState {
 public:
  DatabaseFileState() = default;
  ~DatabaseFileState() { releaseHold(); }
  DatabaseFileState(const DatabaseFileState&) = delete;
  DatabaseFileState& operator=(const DatabaseFileState&) = delete;

  bool known = false;                  // loaded from or saved to the file by this program
  FileStamp stamp;                     // the file as it then was
  std::vector<std::uint64_t> digests;  // recordDigest of each record it then held

  // The load found a file it could not read (not a regular file, no permission): the
  // database is empty, and saving it would destroy that file, so no save is made.
  bool unreadable = false;
  FileFailure unreadableReason;

  // The change lock held across a whole command (holdDatabaseFile): the descriptor of the
  // real file, its path, and whether the hold made the file (an empty one) for the lock.
  int heldFd = -1;
  std::string heldPath;
  bool heldMadeFile = false;

  bool temporariesSwept = false;  // stale temporary files beside the file were looked for

  // Lets the held lock go; a file the hold made and nothing saved into goes too.
  void releaseHold();
};
