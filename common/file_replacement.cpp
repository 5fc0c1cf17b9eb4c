#include "common/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/file_paths.h"

namespace {

// The old file's owner and group where the process may set them (a group of its own
// alone when the owner cannot be given), then its permissions, which a change of owner
// may have cut (set-user-ID bits).
void takeOverAttributes(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Neither is allowed: the file stays the writer's, as any new file would be.
  }
  fchmod(fd, old.st_mode & 07777);
}

}  // namespace

bool FileReplacement::begin(const std::string& path, FileFailure* failure) {
  abandon();
  if (!resolveFinalLinks(path, &realPath_, failure)) return false;
  struct stat old {};
  const bool exists = lstat(realPath_.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    *failure = FileFailure::of(FileProblem::NotRegularFile);
    return false;
  }
  // Private while written when it will take over an existing file's permissions.
  return temporary_.create(folderOf(realPath_), exists, failure);
}

bool FileReplacement::commit(FileFailure* failure) {
  const int fd = temporary_.fd();
  if (fd < 0) {
    *failure = FileFailure::system(EBADF);
    return false;
  }
  if (fsync(fd) != 0) {
    *failure = FileFailure::system(errno);
    abandon();
    return false;
  }
  struct stat old {};
  if (stat(realPath_.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) {
      *failure = FileFailure::of(FileProblem::NotRegularFile);
      abandon();
      return false;
    }
    takeOverAttributes(fd, old);
  }
  if (std::rename(temporary_.path().c_str(), realPath_.c_str()) != 0) {
    *failure = FileFailure::system(errno);
    abandon();
    return false;
  }
  committed_ = temporary_.keepUnderNewName();
  return syncFolder(folderOf(realPath_), failure);
}

int FileReplacement::takeCommitted() {
  const int fd = committed_;
  committed_ = -1;
  return fd;
}

void FileReplacement::abandon() {
  temporary_.remove();
  if (committed_ >= 0) close(committed_);
  committed_ = -1;
}

bool replaceFileWith(const std::string& path, const std::function<bool(std::FILE*)>& write, FileFailure* failure) {
  FileFailure why;
  FileReplacement replacement;
  bool ok = replacement.begin(path, &why);
  if (ok) {
    // The stream owns a copy of the descriptor; the replacement keeps its own, and its lock.
    const int fd = dup(replacement.fd());
    std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
      why = FileFailure::system(errno);
      if (fd >= 0) close(fd);
      ok = false;
    } else {
      errno = 0;
      ok = write(file) && std::ferror(file) == 0 && std::fflush(file) == 0;
      int error = ok ? 0 : (errno != 0 ? errno : EIO);
      if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno != 0 ? errno : EIO;
      }
      if (!ok) why = FileFailure::system(error);
    }
  }
  // On failure the replacement's destructor removes the temporary file; after a commit it
  // closes the new file's descriptor.
  if (ok) ok = replacement.commit(&why);
  if (!ok && failure != nullptr) *failure = why;
  return ok;
}

bool startWriteback(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  sync_file_range(fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
  return true;
}

void startWriteback(int fd, std::uint64_t offset, std::uint64_t bytes) {
  sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(bytes), SYNC_FILE_RANGE_WRITE);
}

bool syncFolder(const std::string& folder, FileFailure* failure) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *failure = FileFailure::system(errno);
    return false;
  }
  const bool synced = fsync(fd) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP;
  if (!synced) *failure = FileFailure::system(errno);
  close(fd);
  return synced;
}
