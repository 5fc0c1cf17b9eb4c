// The save behind the caller: its short parts here, its long part on a thread of its own
// that sets written_ (with release order) as its last act, so that whoever reads written_
// as true sees everything the long part wrote.
#include "database/save_behind.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "common/engine_events.h"

bool SaveBehind::start(MiniPicDatabase& database, FileFailure* failure) {
  if (inFlight()) return false;
  FileFailure why;
  save_.reset(new (std::nothrow) DatabaseSave);
  if (save_ == nullptr) return reportSave(database, false, FileFailure::system(ENOMEM), failure);
  if (!save_->prepare(database, &why)) {
    save_.reset();
    return reportSave(database, false, why, failure);
  }
  written_.store(false, std::memory_order_relaxed);
  DatabaseSave* save = save_.get();
  try {
    thread_ = std::thread([this, save] {
      save->write();
      markWritten();
    });
  } catch (const std::system_error&) {
    // No thread to be had: the long part runs here, and the save ends at finish as any other.
    save->write();
    markWritten();
  }
  return true;
}

void SaveBehind::markWritten() {
  {
    const std::lock_guard<std::mutex> lock(writtenMutex_);
    written_.store(true, std::memory_order_release);
  }
  writtenChanged_.notify_all();
}

void SaveBehind::waitWritten() const {
  if (!inFlight()) return;
  std::unique_lock<std::mutex> lock(writtenMutex_);
  writtenChanged_.wait(lock, [this] { return written_.load(std::memory_order_acquire); });
}

bool SaveBehind::waitWrittenFor(std::chrono::milliseconds longest) const {
  if (!inFlight()) return true;
  std::unique_lock<std::mutex> lock(writtenMutex_);
  return writtenChanged_.wait_for(lock, longest, [this] { return written_.load(std::memory_order_acquire); });
}

bool SaveBehind::finish(MiniPicDatabase& database, FileFailure* failure) {
  if (!inFlight()) return false;
  if (thread_.joinable()) thread_.join();
  const std::unique_ptr<DatabaseSave> save = std::move(save_);
  written_.store(false, std::memory_order_relaxed);
  emitStatusf("Saving Database: %s", database.name);
  FileFailure why;
  const bool ok = save->conclude(database, &why);
  return reportSave(database, ok, why, failure);
}

void SaveBehind::abandon() {
  if (thread_.joinable()) thread_.join();
  save_.reset();
  written_.store(false, std::memory_order_relaxed);
}
