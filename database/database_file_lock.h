// The locks on a database file. Byte 0 is the change lock: whoever changes the file holds it
// exclusively from the moment it looks at the file to the moment its new content is in place
// (the batch tool from its load to its save, the desktop program for each save). Byte 1 is
// the content lock: a reader holds it shared while it reads, and a write over the file in
// place (database_in_place.h) holds it exclusively, so no reader sees half of one. A file
// replaced by rename needs no content lock: readers keep reading the old one.
//
// The change lock is on the file itself, which is replaced by every save; whoever takes it
// checks that the name still leads to the file it locked, and tries again if not. The new file
// is locked by its writer before it takes the name, so the lock passes over without a gap.
#pragma once

#include <string>

#include "common/file_failure.h"

constexpr long kChangeLockByte = 0;
constexpr long kContentLockByte = 1;

enum class LockPatience {
  None,   // busy is busy
  Brief,  // a second at most: long enough for another program's save, short enough for a window
  Wait,   // as long as it takes
};

enum class LockResult { Taken, Busy, Failed };

// Opens the real file (symbolic links already followed) for reading and writing and takes
// its change lock. A missing file is made, empty (an empty database), so that there is
// something to lock; *madeFile tells. On Taken, *fd is the file the name leads to.
LockResult takeChangeLock(const std::string& realPath, LockPatience patience, int* fd, bool* madeFile,
                          FileFailure* failure);

// Closes fd and with it the lock; the empty file that takeChangeLock made goes first when
// madeFile is still set (nothing was saved into it).
void releaseChangeLock(int fd, const std::string& realPath, bool madeFile);
