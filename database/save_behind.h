// A save of a database whose long part (writing every entry and its digest, syncing, putting
// the file in place) runs on a thread of its own while the caller goes on: the desktop
// scan's saves of a large database, so that its steps stay short. The short parts run on
// the calling thread (database_save.h): start takes the lock, brings in another program's
// change and takes the list as it then is; finish records the written file and lets the
// lock go. Between the two the caller may link new MiniPics at the head, but must change or
// release none of the list's and make no other save of the database.
//
// The thread is the save's own, not the worker pool's: during a scan the pool's threads all
// read pictures ahead. When no thread can be started the long part runs in start itself.
//
// Texts, from the calling thread only and together: start shows "Cannot save database:
// <name>" when the save ends there; finish shows "Saving Database: <name>" and then "" or
// "Cannot save database: <name>", just as saveDatabase shows them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "common/file_failure.h"
#include "database/database_save.h"
#include "database/minipic.h"

class SaveBehind {
 public:
  SaveBehind() = default;
  // Waits for the thread; a save still in flight is dropped unfinished (see abandon).
  ~SaveBehind() { abandon(); }
  SaveBehind(const SaveBehind&) = delete;
  SaveBehind& operator=(const SaveBehind&) = delete;

  // Starts a save of database (none may be in flight). False when it ended already, failed
  // in its short part; nothing was written then.
  bool start(MiniPicDatabase& database, FileFailure* failure = nullptr);

  // A save was started and has not been finished.
  bool inFlight() const { return save_ != nullptr; }
  // In flight, and its long part has ended: finish will not wait.
  bool written() const { return inFlight() && written_.load(std::memory_order_acquire); }
  // Waits until the long part has ended (at once when nothing is in flight).
  void waitWritten() const;
  // The same for at most `longest`; true when it has ended (or nothing is in flight).
  bool waitWrittenFor(std::chrono::milliseconds longest) const;

  // Waits for the long part, then ends the save in flight; true when it succeeded.
  bool finish(MiniPicDatabase& database, FileFailure* failure = nullptr);

  // Waits for the long part and drops the save without recording it in the database, which
  // then no longer knows its file: only for a database about to go. A file already renamed
  // into place stays; a temporary file not yet renamed is removed.
  void abandon();

 private:
  std::unique_ptr<DatabaseSave> save_;
  std::thread thread_;
  std::atomic<bool> written_{false};
  mutable std::mutex writtenMutex_;  // with writtenChanged_, for the waits
  mutable std::condition_variable writtenChanged_;

  void markWritten();
};
