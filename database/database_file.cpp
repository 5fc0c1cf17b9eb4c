// Loading and saving a database file: the locks, the check for another program's change,
// and the choice between replacing the file and writing it in place. The entries themselves
// are in database_entries.cpp.
#include "database/database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "common/engine_events.h"
#include "common/file_lock.h"
#include "common/file_paths.h"
#include "common/file_replacement.h"
#include "common/regular_file.h"
#include "common/temporary_files.h"
#include "database/database_entries.h"
#include "database/database_file_lock.h"
#include "database/database_in_place.h"
#include "database/database_merge.h"

namespace {

// The change lock for one save: the one the database holds, or one taken for the save and
// let go at its end.
class SaveLock {
 public:
  explicit SaveLock(DatabaseFileState& state) : state_(state) {}
  ~SaveLock() {
    if (!held()) releaseChangeLock(fd_, path_, madeFile_);
  }
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;

  bool take(const std::string& fileName, FileFailure* failure) {
    if (state_.heldFd >= 0) {
      fd_ = state_.heldFd;
      path_ = state_.heldPath;
      return true;
    }
    if (!resolveFinalLinks(fileName, &path_, failure)) return false;
    return takeChangeLock(path_, LockPatience::Brief, &fd_, &madeFile_, failure) == LockResult::Taken;
  }
  bool held() const { return state_.heldFd >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // This save made the file for the lock: it held no database before.
  bool madeFile() const { return madeFile_ || (held() && state_.heldMadeFile); }

  // The file under the name is now newFd (a replacement): a held lock moves to it.
  void replacedBy(int newFd) {
    madeFile_ = false;
    if (held()) {
      close(state_.heldFd);
      state_.heldFd = newFd;
      state_.heldMadeFile = false;
      fd_ = newFd;
    } else {
      close(newFd);
    }
  }
  void writtenInPlace() {
    madeFile_ = false;
    state_.heldMadeFile = false;
  }

 private:
  DatabaseFileState& state_;
  int fd_ = -1;
  std::string path_;
  bool madeFile_ = false;
};

// The file is as this database last left it or found it (a file the lock made, empty, is
// the missing file the database found).
bool fileAsKnown(const DatabaseFileState& state, const struct stat& now, bool madeFile) {
  if (!state.stamp.present) return madeFile || (now.st_size == 0 && state.digests.empty());
  return sameStamp(stampOf(now), state.stamp);
}

// Another program's change, brought in before this database's list is written over it.
bool bringInChanges(MiniPicDatabase& database, int fd, FileFailure* failure) {
  FileRecords file;
  readEntries(fd, &file);
  if (file.readFailed) {
    *failure = FileFailure::system(errno != 0 ? errno : ENOMEM);
    return false;
  }
  bool changed;
  try {
    changed = mergeFileChanges(database, database.file.digests, file);
  } catch (const std::bad_alloc&) {
    *failure = FileFailure::system(ENOMEM);
    return false;
  }
  if (changed) emitDatabaseChanged(database, DatabaseChange::Edited);
  return true;
}

void remember(DatabaseFileState& state, int fd, std::vector<std::uint64_t>& digests) {
  struct stat info {};
  state.known = fstat(fd, &info) == 0;
  state.stamp = state.known ? stampOf(info) : FileStamp{};
  state.digests.swap(digests);
  state.unreadable = false;
}

bool save(MiniPicDatabase& database, FileFailure* failure) {
  DatabaseFileState& state = database.file;
  if (state.unreadable) {
    *failure = state.unreadableReason;
    return false;
  }
  SaveLock lock(state);
  if (!lock.take(databaseFileName(database.name), failure)) return false;
  if (!finishInterruptedWrite(lock.fd(), lock.path(), failure)) return false;
  if (!state.temporariesSwept) {
    removeStaleTemporaries(folderOf(lock.path()));
    state.temporariesSwept = true;
  }
  struct stat now {};
  if (fstat(lock.fd(), &now) != 0) {
    *failure = FileFailure::system(errno);
    return false;
  }
  if (state.known && !fileAsKnown(state, now, lock.madeFile()) && !bringInChanges(database, lock.fd(), failure))
    return false;

  std::vector<std::uint64_t> digests;
  if (now.st_nlink > 1) {
    TemporaryFile copy;
    if (!copy.create(folderOf(lock.path()), true, failure)) return false;
    emitStatusf("Saving Database: %s", database.name);
    if (!writeEntries(copy.fd(), database, &digests, failure)) return false;
    if (!writeInPlace(lock.fd(), lock.path(), copy, failure)) return false;
    lock.writtenInPlace();
    remember(state, lock.fd(), digests);
    return true;
  }
  FileReplacement replacement;
  if (!replacement.begin(lock.path(), failure)) return false;
  emitStatusf("Saving Database: %s", database.name);
  if (!writeEntries(replacement.fd(), database, &digests, failure)) return false;
  const bool committed = replacement.commit(failure);
  const int replaced = replacement.takeCommitted();
  if (replaced < 0) return false;
  // Even when the folder's sync failed, the name holds this list now.
  remember(state, replaced, digests);
  lock.replacedBy(replaced);
  return committed;
}

}  // namespace

std::string databaseFileName(const char* name) {
  std::string fileName = name;
  if (fileName.find(".qdb") == std::string::npos) fileName += ".qdb";
  return fileName;
}

bool saveDatabase(MiniPicDatabase& database, bool unchanged, FileFailure* failure) {
  const DatabaseFileState& state = database.file;
  struct stat current {};
  if (unchanged && state.known && state.stamp.present &&
      stat(databaseFileName(database.name).c_str(), &current) == 0 && sameStamp(stampOf(current), state.stamp)) {
    emitStatusf("Saving Database: %s", database.name);
    emitStatus("");
    return true;
  }
  FileFailure why;
  if (!save(database, &why)) {
    if (failure != nullptr) *failure = why;
    emitStatusf("Cannot save database: %s", database.name);
    return false;
  }
  emitStatus("");
  return true;
}

DatabaseLoad loadDatabase(MiniPicDatabase& database) {
  DatabaseLoad load;
  DatabaseFileState& state = database.file;
  database.clear();
  state.known = false;
  state.unreadable = false;
  state.digests.clear();
  emitDatabaseChanged(database, DatabaseChange::Opened);

  std::string path;
  int fd = state.heldFd;
  bool ownFd = false;
  if (fd >= 0) {
    // The change lock is held: a write in place cut short is finished first.
    path = state.heldPath;
    if (!finishInterruptedWrite(fd, path, &load.failure)) load.failed = true;
  } else if (resolveFinalLinks(databaseFileName(database.name), &path, &load.failure)) {
    fd = openRegularFile(path, O_RDONLY, &load.failure);
    ownFd = fd >= 0;
    if (fd < 0 && load.failure.problem == FileProblem::System && load.failure.error == ENOENT) {
      // No file yet: an empty database, known to be so.
      state.known = true;
      state.stamp = FileStamp{};
      return load;
    }
    if (fd < 0) load.failed = true;
  } else {
    load.failed = true;
  }
  if (load.failed) {
    if (ownFd) close(fd);
    state.unreadable = true;
    state.unreadableReason = load.failure;
    return load;
  }

  load.fileRead = true;
  emitStatusf("Loading Database: %s", database.name);
  // A reader waits while a write in place is under way, and reads the copy a write cut
  // short left behind instead of the half-written file.
  if (ownFd) lockByte(fd, kContentLockByte, LockKind::Shared, true);
  const int copy = ownFd ? openInterruptedCopy(fd, path) : -1;
  FileRecords file;
  readEntries(copy >= 0 ? copy : fd, &file);
  if (copy >= 0) close(copy);
  struct stat info {};
  if (fstat(fd, &info) == 0) {
    state.known = true;
    state.stamp = stampOf(info);
    state.digests = file.digests;
  }
  if (ownFd) close(fd);
  for (MiniPic*& m : file.records) {
    linkAtHead(database, m);
    m = nullptr;
  }
  emitStatus("");
  emitDatabaseChanged(database, DatabaseChange::Loaded);
  return load;
}

DatabaseHold holdDatabaseFile(MiniPicDatabase& database, bool wait, FileFailure* failure) {
  DatabaseFileState& state = database.file;
  if (state.heldFd >= 0) return DatabaseHold::Held;
  std::string path;
  if (!resolveFinalLinks(databaseFileName(database.name), &path, failure)) return DatabaseHold::Failed;
  // The save makes its temporary file in the folder: without the right to, fail now.
  if (faccessat(AT_FDCWD, folderOf(path).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    *failure = FileFailure::system(errno);
    return DatabaseHold::Failed;
  }
  int fd = -1;
  bool madeFile = false;
  switch (takeChangeLock(path, wait ? LockPatience::Wait : LockPatience::None, &fd, &madeFile, failure)) {
    case LockResult::Taken:
      break;
    case LockResult::Busy:
      return DatabaseHold::Busy;
    case LockResult::Failed:
      return DatabaseHold::Failed;
  }
  state.heldFd = fd;
  state.heldPath = path;
  state.heldMadeFile = madeFile;
  return DatabaseHold::Held;
}
