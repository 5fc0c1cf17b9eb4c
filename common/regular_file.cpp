/*
 * Opens first and checks the type on the descriptor, so a name replaced in between cannot slip in
 * another file.
 */
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int openRegularFile(const std::string& path, int flags, FileFailure* failure) {
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *failure = FileFailure::system(errno);
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    *failure = FileFailure::system(errno);
    // errno is read before close, which may change it.
    close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    *failure = FileFailure::of(FileProblem::NotRegularFile);
    close(fd);
    return -1;
  }
  const int status = fcntl(fd, F_GETFL);
  // Only O_NONBLOCK is cleared; the other status flags stay.
  if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

bool isSpecialFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}
