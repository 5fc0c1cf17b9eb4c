// Files are claimed one at a time from a shared counter by whichever worker is free, but
// each prepared file goes to its own slot and depends on nothing but its own file, so who
// prepared it cannot change a byte. Only the caller's thread touches the database and the
// status line, in the files' order.
#include "database/parallel_import.h"

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>

#include "common/worker_pool.h"

struct ImportAhead {
  std::vector<ImportFile> files;
  std::vector<PreparedImport> prepared;     // slot i: file i once ready[i] is set
  std::vector<char> ready;                  // guarded by lock
  std::atomic<std::size_t> nextToClaim{0};  // the first file nobody has started on
  std::atomic<bool> stopping{false};
  std::size_t nextToImport = 0;             // the caller's position
  std::mutex lock;
  std::condition_variable preparedOne;
  WorkerPool::Background workers;
};

namespace {

// Claims the next file nobody has started and prepares it into its slot. False when every
// file is claimed or the import is stopping.
bool prepareOneMore(ImportAhead& ahead) {
  if (ahead.stopping.load()) return false;
  const std::size_t i = ahead.nextToClaim.fetch_add(1);
  if (i >= ahead.files.size()) return false;
  PreparedImport prepared = prepareImport(ahead.files[i].fileTitle.c_str(), ahead.files[i].path.c_str());
  {
    std::lock_guard<std::mutex> hold(ahead.lock);
    ahead.prepared[i] = prepared;
    ahead.ready[i] = 1;
  }
  ahead.preparedOne.notify_all();
  return true;
}


}  // namespace

ImportAhead* startImportAhead(std::vector<ImportFile> files, WorkerPool* pool) {
  auto* ahead = new (std::nothrow) ImportAhead;
  if (ahead == nullptr) return nullptr;
  try {
    ahead->prepared.resize(files.size());
    ahead->ready.assign(files.size(), 0);
    ahead->files = std::move(files);
  } catch (const std::bad_alloc&) {
    stopImportAhead(ahead);
    return nullptr;
  }
  // Fewer workers than asked for (a busy pool) only means fewer helpers: the caller
  // prepares what nobody else has claimed.
  const std::size_t fileCount = ahead->files.size();
  int workers = pool != nullptr ? pool->threads() : 1;
  if (static_cast<std::size_t>(workers) > fileCount + 1) workers = static_cast<int>(fileCount + 1);
  if (workers > 1)
    ahead->workers = pool->startBackground(workers, [ahead](int) {
      while (prepareOneMore(*ahead)) {
      }
    });
  return ahead;
}

ImportResult importNextFile(ImportAhead& ahead, MiniPicDatabase& database) {
  assert(ahead.nextToImport < ahead.files.size() && "more files imported than were given");
  if (ahead.nextToImport >= ahead.files.size()) return ImportResult::Unreadable;
  const std::size_t i = ahead.nextToImport++;
  PreparedImport prepared;
  {
    std::unique_lock<std::mutex> hold(ahead.lock);
    while (!ahead.ready[i]) {
      // Rather than wait, help: prepare a file no worker has claimed yet (this one, or a
      // later one while a worker finishes this).
      if (ahead.nextToClaim.load() < ahead.files.size()) {
        hold.unlock();
        prepareOneMore(ahead);
        hold.lock();
      } else {
        ahead.preparedOne.wait(hold);
      }
    }
    prepared = ahead.prepared[i];
    ahead.prepared[i] = PreparedImport{};
  }
  return finishImport(database, prepared);
}

void stopImportAhead(ImportAhead* ahead) {
  if (ahead == nullptr) return;
  ahead->stopping.store(true);
  ahead->workers.join();
  for (PreparedImport& p : ahead->prepared) discardPreparedImport(p);
  delete ahead;
}
