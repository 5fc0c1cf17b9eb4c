#include "database/database_file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "common/file_lock.h"
#include "common/regular_file.h"

namespace {

// A file system that keeps no locks leaves only the check of the file's state before each
// save (database_file.cpp) between two writers.
bool lockWithPatience(int fd, LockPatience patience) {
  if (patience == LockPatience::Wait)
    return lockByte(fd, kChangeLockByte, LockKind::Exclusive, true) || locksUnsupported(errno);
  const int tries = patience == LockPatience::Brief ? 100 : 1;
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (lockByte(fd, kChangeLockByte, LockKind::Exclusive, false) || locksUnsupported(errno)) return true;
    if (errno != EAGAIN) return false;
    if (attempt + 1 < tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  errno = EAGAIN;
  return false;
}

bool sameFile(int fd, const std::string& path) {
  struct stat opened {
  }, named{};
  return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

LockResult takeChangeLock(const std::string& realPath, LockPatience patience, int* fd, bool* madeFile,
                          FileFailure* failure) {
  // Each turn that finds the name moved on to a newer file starts again with that one.
  for (int turn = 0; turn < 1000; ++turn) {
    *madeFile = false;
    int opened = open(realPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (opened >= 0) {
      *madeFile = true;
    } else if (errno == EEXIST) {
      opened = openRegularFile(realPath, O_RDWR, failure);
      if (opened < 0) {
        if (failure->problem == FileProblem::System && failure->error == ENOENT) continue;
        return LockResult::Failed;
      }
    } else {
      *failure = FileFailure::system(errno);
      return LockResult::Failed;
    }
    if (!lockWithPatience(opened, patience)) {
      const int error = errno;
      // A file made a moment ago and locked by someone else already is theirs now.
      close(opened);
      *madeFile = false;
      if (error == EAGAIN) {
        *failure = FileFailure::of(FileProblem::InUse);
        return LockResult::Busy;
      }
      *failure = FileFailure::system(error);
      return LockResult::Failed;
    }
    if (sameFile(opened, realPath)) {
      *fd = opened;
      return LockResult::Taken;
    }
    close(opened);
  }
  *failure = FileFailure::of(FileProblem::InUse);
  return LockResult::Busy;
}

void releaseChangeLock(int fd, const std::string& realPath, bool madeFile) {
  if (fd < 0) return;
  struct stat info {};
  if (madeFile && fstat(fd, &info) == 0 && info.st_size == 0 && sameFile(fd, realPath)) unlink(realPath.c_str());
  close(fd);
}
