#include "database/database_in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "common/file_lock.h"
#include "common/file_paths.h"
#include "common/file_replacement.h"
#include "common/regular_file.h"
#include "database/database_file_lock.h"

namespace {

bool copyName(int fd, const std::string& realPath, std::string* name) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  *name = besidePath(realPath, ".qdb-copy-" + std::to_string(static_cast<unsigned long long>(info.st_ino)));
  return true;
}

// Writes source's whole content over target from its start, cuts target to that length and
// syncs it, holding target's content lock so that no reader sees it half written.
bool overwrite(int target, int source, FileFailure* failure) {
  struct stat info {};
  if (fstat(source, &info) != 0) {
    *failure = FileFailure::system(errno);
    return false;
  }
  if (!lockByte(target, kContentLockByte, LockKind::Exclusive, true) && !locksUnsupported(errno)) {
    *failure = FileFailure::system(errno);
    return false;
  }
  bool ok = true;
  std::uint8_t buffer[1 << 16];
  off_t at = 0;
  while (ok && at < info.st_size) {
    const ssize_t n = pread(source, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *failure = FileFailure::system(n < 0 ? errno : EIO);
      ok = false;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = pwrite(target, buffer + done, static_cast<std::size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        *failure = FileFailure::system(w < 0 ? errno : ENOSPC);
        ok = false;
      } else {
        done += w;
      }
    }
    at += n;
  }
  if (ok && ftruncate(target, info.st_size) != 0) {
    *failure = FileFailure::system(errno);
    ok = false;
  }
  if (ok && fsync(target) != 0) {
    *failure = FileFailure::system(errno);
    ok = false;
  }
  unlockByte(target, kContentLockByte);
  return ok;
}

// The file holds the copy's content: the copy goes.
bool dropCopy(const std::string& name, const std::string& realPath, FileFailure* failure) {
  if (unlink(name.c_str()) != 0 && errno != ENOENT) {
    *failure = FileFailure::system(errno);
    return false;
  }
  return syncFolder(folderOf(realPath), failure);
}

}  // namespace

bool writeInPlace(int fd, const std::string& realPath, TemporaryFile& written, FileFailure* failure) {
  std::string name;
  if (!copyName(fd, realPath, &name)) {
    *failure = FileFailure::system(errno);
    return false;
  }
  // Readable by whoever may read the file, since readers take the copy while it is there.
  struct stat file {};
  if (fstat(fd, &file) == 0) fchmod(written.fd(), file.st_mode & 0777);
  if (fsync(written.fd()) != 0) {
    *failure = FileFailure::system(errno);
    return false;
  }
  // From this rename on the copy is the content to be: a reader or the next writer takes it.
  if (std::rename(written.path().c_str(), name.c_str()) != 0) {
    *failure = FileFailure::system(errno);
    return false;
  }
  const int copy = written.keepUnderNewName();
  if (!syncFolder(folderOf(realPath), failure)) {
    // The file is untouched: without a copy known to be on the disk, none is left.
    close(copy);
    unlink(name.c_str());
    return false;
  }
  // Cut short here, the file may be half written; the copy stays for the next one.
  const bool written_over = overwrite(fd, copy, failure);
  close(copy);
  return written_over && dropCopy(name, realPath, failure);
}

bool finishInterruptedWrite(int fd, const std::string& realPath, FileFailure* failure) {
  std::string name;
  if (!copyName(fd, realPath, &name)) return true;
  FileFailure ignored;
  const int copy = openRegularFile(name, O_RDONLY, &ignored);
  if (copy < 0) return true;
  const bool finished = overwrite(fd, copy, failure);
  close(copy);
  return finished && dropCopy(name, realPath, failure);
}

int openInterruptedCopy(int fd, const std::string& realPath) {
  std::string name;
  if (!copyName(fd, realPath, &name)) return -1;
  FileFailure ignored;
  return openRegularFile(name, O_RDONLY, &ignored);
}
