/*
 * Turns stat results into stamps that a save compares to notice another program's change, and lets
 * a held change lock go.
 */
#include "database/database_file_state.h"

#include <sys/stat.h>
#include <unistd.h>

#include "database/database_file_lock.h"

// info must come from a stat that succeeded, as present is set unchecked.
FileStamp stampOf(const struct stat& info) {
  FileStamp stamp;
  stamp.present = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modified = info.st_mtim;
  stamp.changed = info.st_ctim;
  return stamp;
}

// Two absent files match whatever their other fields hold.
bool sameStamp(const FileStamp& a, const FileStamp& b) {
  if (a.present != b.present) return false;
  if (!a.present) return true;
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
         a.modified.tv_nsec == b.modified.tv_nsec && a.changed.tv_sec == b.changed.tv_sec &&
         a.changed.tv_nsec == b.changed.tv_nsec;
}

// With heldFd back at -1, a second call, such as the destructor's, does nothing.
void DatabaseFileState::releaseHold() {
  if (heldFd < 0) return;
  releaseChangeLock(heldFd, heldPath, heldMadeFile);
  heldFd = -1;
  heldPath.clear();
  heldMadeFile = false;
}
