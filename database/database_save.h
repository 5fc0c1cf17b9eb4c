// One save of a database file (database_file.h says what a save does) cut into its three
// parts, so that the long middle one can run on another thread while the caller goes on
// (save_behind.h); saveDatabase runs them one after the other.
//
//   DatabaseSave save;
//   if (save.prepare(database, &failure)) {   // the calling thread
//     save.write();                            // any one thread
//     ok = save.conclude(database, &failure);  // the calling thread again
//   }
//
// prepare takes the file's change lock, finishes a write in place that was cut short, sweeps
// stale temporary files, brings in another program's change (the one part that changes the
// list), takes the list as it then is (its MiniPics, head first) and makes the temporary
// file. write writes those MiniPics and their digests to it, syncs it and puts it in place
// (renamed over the file, or written over it in place for a file of several names). It
// touches nothing else: the database, its file state and the status line stay the calling
// thread's, which may link new MiniPics at the head meanwhile, as long as none of the
// MiniPics taken is changed or released. conclude records the written file in
// database.file and lets the lock go (to the new file, when the database holds it).
//
// No part shows a status text; the caller shows "Saving Database: <name>" once prepare
// succeeded and reportSave's texts at the end.
#pragma once

#include <memory>

#include "common/file_failure.h"
#include "database/minipic.h"

class DatabaseSave {
 public:
  DatabaseSave();
  // A save not concluded lets its lock go and removes a temporary file not yet in place.
  ~DatabaseSave();
  DatabaseSave(const DatabaseSave&) = delete;
  DatabaseSave& operator=(const DatabaseSave&) = delete;

  // False, with *failure set, when the save ends here; nothing was written then.
  bool prepare(MiniPicDatabase& database, FileFailure* failure);
  // Only after a prepare that succeeded.
  void write();
  // Only after write. False, with *failure set, when the write failed (the file as it was)
  // or the folder could not be synced after the rename (the file holds the list then).
  bool conclude(MiniPicDatabase& database, FileFailure* failure);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Shows how a save ended: "" when it succeeded, "Cannot save database: <name>" when not (and
// then gives why in *failure, if asked). Returns ok.
bool reportSave(const MiniPicDatabase& database, bool ok, const FileFailure& why, FileFailure* failure);
