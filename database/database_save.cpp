// The three parts of a save: the lock and the check for another program's change, the
// writing of the file, and the record of what was written.
#include "database/database_save.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "common/engine_events.h"
#include "common/file_paths.h"
#include "common/file_replacement.h"
#include "common/temporary_files.h"
#include "database/database_entries.h"
#include "database/database_file.h"
#include "database/database_file_lock.h"
#include "database/database_in_place.h"
#include "database/database_merge.h"

namespace {

// The change lock for one save: the one the database holds, or one taken for the save and
// let go when the save goes. It keeps no hold of the database's file state, which only the
// calls given it touch, so that a save may outlive its database unconcluded.
class SaveLock {
 public:
  SaveLock() = default;
  ~SaveLock() {
    if (!held_) releaseChangeLock(fd_, path_, madeFile_);
  }
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;

  bool take(const DatabaseFileState& state, const std::string& fileName, FileFailure* failure) {
    if (state.heldFd >= 0) {
      held_ = true;
      fd_ = state.heldFd;
      path_ = state.heldPath;
      return true;
    }
    if (!resolveFinalLinks(fileName, &path_, failure)) return false;
    return takeChangeLock(path_, LockPatience::Brief, &fd_, &madeFile_, failure) == LockResult::Taken;
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // This save made the file for the lock: it held no database before.
  bool madeFile(const DatabaseFileState& state) const { return madeFile_ || (held_ && state.heldMadeFile); }

  // The file under the name is now newFd (a replacement): a held lock moves to it.
  void replacedBy(DatabaseFileState& state, int newFd) {
    madeFile_ = false;
    if (held_) {
      close(state.heldFd);
      state.heldFd = newFd;
      state.heldMadeFile = false;
      fd_ = newFd;
    } else {
      close(newFd);
    }
  }
  void writtenInPlace(DatabaseFileState& state) {
    madeFile_ = false;
    state.heldMadeFile = false;
  }
  // The file was replaced: the new one, locked, holds the name. A lock of the save's own
  // lets the old file go now, on the thread that replaced it, since the last close of a
  // large file no name leads to frees its blocks and cached pages, which takes a while.
  void oldFileReplaced() {
    madeFile_ = false;
    if (held_ || fd_ < 0) return;
    close(fd_);
    fd_ = -1;
  }

 private:
  bool held_ = false;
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

}  // namespace

struct DatabaseSave::Parts {
  SaveLock lock;
  std::vector<const MiniPic*> list;  // the list as prepare found it, head first
  bool inPlace = false;              // the file has more than one name
  FileReplacement replacement;       // the new file, unless in place
  TemporaryFile copy;                // the new content, in place
  // What write did, for conclude.
  std::vector<std::uint64_t> digests;
  bool written = false;    // the entries were written: in place, over the file too; else the
                           // commit was tried
  bool committed = false;  // in place, or renamed into place with the folder synced
  FileFailure failure;
};

DatabaseSave::DatabaseSave() = default;
DatabaseSave::~DatabaseSave() = default;

bool DatabaseSave::prepare(MiniPicDatabase& database, FileFailure* failure) {
  DatabaseFileState& state = database.file;
  if (state.unreadable) {
    *failure = state.unreadableReason;
    return false;
  }
  parts_.reset(new (std::nothrow) Parts);
  if (parts_ == nullptr) {
    *failure = FileFailure::system(ENOMEM);
    return false;
  }
  Parts& parts = *parts_;
  SaveLock& lock = parts.lock;
  if (!lock.take(state, databaseFileName(database.name), failure)) return false;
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
  if (state.known && !fileAsKnown(state, now, lock.madeFile(state)) && !bringInChanges(database, lock.fd(), failure))
    return false;
  try {
    parts.list.reserve(static_cast<std::size_t>(database.count > 0 ? database.count : 0));
    for (const MiniPic* m = database.head; m != nullptr; m = m->next) parts.list.push_back(m);
  } catch (const std::bad_alloc&) {
    *failure = FileFailure::system(ENOMEM);
    return false;
  }
  parts.inPlace = now.st_nlink > 1;
  if (parts.inPlace) return parts.copy.create(folderOf(lock.path()), true, failure);
  return parts.replacement.begin(lock.path(), failure);
}

void DatabaseSave::write() {
  Parts& parts = *parts_;
  if (!writeEntries(parts.inPlace ? parts.copy.fd() : parts.replacement.fd(), parts.list, &parts.digests,
                    &parts.failure))
    return;
  if (parts.inPlace) {
    parts.written = writeInPlace(parts.lock.fd(), parts.lock.path(), parts.copy, &parts.failure);
    parts.committed = parts.written;
    return;
  }
  parts.written = true;
  parts.committed = parts.replacement.commit(&parts.failure);
  // Renamed over (even when the folder's sync failed after): the old file can go.
  if (parts.replacement.renamed()) parts.lock.oldFileReplaced();
}

bool DatabaseSave::conclude(MiniPicDatabase& database, FileFailure* failure) {
  // The lock goes with the parts, at the end of this call.
  const std::unique_ptr<Parts> parts = std::move(parts_);
  DatabaseFileState& state = database.file;
  if (!parts->written) {
    *failure = parts->failure;
    return false;
  }
  if (parts->inPlace) {
    parts->lock.writtenInPlace(state);
    remember(state, parts->lock.fd(), parts->digests);
    return true;
  }
  const int replaced = parts->replacement.takeCommitted();
  if (replaced < 0) {
    *failure = parts->failure;
    return false;
  }
  // Even when the folder's sync failed, the name holds this list now.
  remember(state, replaced, parts->digests);
  parts->lock.replacedBy(state, replaced);
  if (!parts->committed) *failure = parts->failure;
  return parts->committed;
}

bool reportSave(const MiniPicDatabase& database, bool ok, const FileFailure& why, FileFailure* failure) {
  if (!ok) {
    if (failure != nullptr) *failure = why;
    emitStatusf("Cannot save database: %s", database.name);
    return false;
  }
  emitStatus("");
  return true;
}
