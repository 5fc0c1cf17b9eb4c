// Loading and saving a database file, and holding its change lock. The parts of a save are
// in database_save.cpp, the entries themselves in database_entries.cpp.
#include "database/database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/engine_events.h"
#include "common/file_lock.h"
#include "common/file_paths.h"
#include "common/regular_file.h"
#include "database/database_entries.h"
#include "database/database_file_lock.h"
#include "database/database_in_place.h"
#include "database/database_save.h"

std::string databaseFileName(const char* name) {
  std::string fileName = name;
  if (fileName.find(".qdb") == std::string::npos) fileName += ".qdb";
  return fileName;
}

bool saveDatabase(MiniPicDatabase& database, bool unchanged, FileFailure* failure) {
  const DatabaseFileState& state = database.file;
  struct stat current {};
  if (unchanged && state.known && state.stamp.present && stat(databaseFileName(database.name).c_str(), &current) == 0 &&
      sameStamp(stampOf(current), state.stamp)) {
    emitStatusf("Saving Database: %s", database.name);
    emitStatus("");
    return true;
  }
  FileFailure why;
  bool ok = false;
  {
    // The save's lock goes before its end is shown.
    DatabaseSave save;
    if (save.prepare(database, &why)) {
      emitStatusf("Saving Database: %s", database.name);
      save.write();
      ok = save.conclude(database, &why);
    }
  }
  return reportSave(database, ok, why, failure);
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
