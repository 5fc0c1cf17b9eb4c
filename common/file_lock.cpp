/*
 * Wraps Linux open-file-description locks on one byte at a time; taking, releasing and querying
 * all build the same one-byte range and differ in its type and the fcntl command.
 */
#include "common/file_lock.h"

#include <fcntl.h>

#include <cerrno>

namespace {

struct flock byteRange(short type, off_t at) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = at;
  range.l_len = 1;
  range.l_pid = 0;  // must be 0 for locks of an open file
  return range;
}

}  // namespace

bool lockByte(int fd, off_t at, LockKind kind, bool wait) {
  struct flock range = byteRange(kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK, at);
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0) return true;
    // A signal can interrupt the wait; only then is the call tried again.
    if (errno != EINTR) break;
  }
  if (errno == EACCES) errno = EAGAIN;  // both mean "held elsewhere"
  return false;
}

void unlockByte(int fd, off_t at) {
  struct flock range = byteRange(F_UNLCK, at);
  fcntl(fd, F_OFD_SETLK, &range);
}

bool byteLockedElsewhere(int fd, off_t at) {
  struct flock range = byteRange(F_WRLCK, at);
  // The query overwrites range with a conflicting lock, or sets its type to F_UNLCK when there is
  // none. A failed query also answers false.
  if (fcntl(fd, F_OFD_GETLK, &range) != 0) return false;
  return range.l_type != F_UNLCK;
}

bool locksUnsupported(int error) {
  return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}
