// Files are claimed one at a time from a shared counter by whichever worker is free, but
// each prepared file goes to its own slot and depends on nothing but its own file, so who
// prepared it cannot change a byte. Only the caller's thread touches the database and the
// status line, in the files' order.
//
// The memory budget is kept at the picture allocation hooks (common/allocation_gate.h): a
// thread preparing a file passes each allocation through the file's gate, which counts it
// against the budget until the file is done, and waits while it would not fit and an
// earlier file is still in hand. The earliest file in hand never waits, and every file
// before the one the caller imports next is done, so the caller's file always proceeds.
#include "database/parallel_import.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>

#include "common/allocation_gate.h"
#include "common/worker_pool.h"

namespace {

// The bytes the files in hand have allocated through the hooks, against the budget.
struct MemoryBudget {
  std::mutex lock;
  std::condition_variable fileDone;
  std::size_t limit = 0;
  std::size_t used = 0;             // guarded by lock, like the two below
  std::vector<std::size_t> inHand;  // the files being prepared
  bool stopping = false;

  bool earliest(std::size_t file) const {
    return std::all_of(inHand.begin(), inHand.end(), [file](std::size_t other) { return other >= file; });
  }
};

// The gate of one file being prepared: what it allocated stays counted until it is done.
class FileGate final : public AllocationGate {
 public:
  FileGate(MemoryBudget& budget, std::size_t file) : budget_(budget), file_(file) {
    std::lock_guard<std::mutex> hold(budget_.lock);
    budget_.inHand.push_back(file_);
    before_ = setThreadAllocationGate(this);
  }
  ~FileGate() {
    setThreadAllocationGate(before_);
    {
      std::lock_guard<std::mutex> hold(budget_.lock);
      budget_.used -= held_;
      budget_.inHand.erase(std::find(budget_.inHand.begin(), budget_.inHand.end(), file_));
    }
    budget_.fileDone.notify_all();
  }
  FileGate(const FileGate&) = delete;
  FileGate& operator=(const FileGate&) = delete;

  void admit(std::size_t bytes) override {
    std::unique_lock<std::mutex> hold(budget_.lock);
    budget_.fileDone.wait(
        hold, [&] { return budget_.stopping || budget_.used + bytes <= budget_.limit || budget_.earliest(file_); });
    budget_.used += bytes;
    held_ += bytes;
  }

 private:
  MemoryBudget& budget_;
  const std::size_t file_;
  std::size_t held_ = 0;
  AllocationGate* before_ = nullptr;
};

}  // namespace

struct ImportAhead {
  std::vector<ImportFile> files;
  std::vector<PreparedImport> prepared;     // slot i: file i once ready[i] is set
  std::vector<char> ready;                  // guarded by lock
  std::atomic<std::size_t> nextToClaim{0};  // the first file nobody has started on
  std::atomic<bool> stopping{false};
  std::size_t nextToImport = 0;  // the caller's position
  std::mutex lock;
  std::condition_variable preparedOne;
  MemoryBudget budget;
  WorkerPool::Background workers;
};

namespace {

// Claims the next file nobody has started and prepares it into its slot. False when every
// file is claimed or the import is stopping.
bool prepareOneMore(ImportAhead& ahead) {
  if (ahead.stopping.load()) return false;
  const std::size_t i = ahead.nextToClaim.fetch_add(1);
  if (i >= ahead.files.size()) return false;
  PreparedImport prepared;
  {
    FileGate gate(ahead.budget, i);
    prepared = prepareImport(ahead.files[i].fileTitle.c_str(), ahead.files[i].path.c_str());
  }
  {
    std::lock_guard<std::mutex> hold(ahead.lock);
    ahead.prepared[i] = prepared;
    ahead.ready[i] = 1;
  }
  ahead.preparedOne.notify_all();
  return true;
}

}  // namespace

ImportAhead* startImportAhead(std::vector<ImportFile> files, WorkerPool* pool, std::size_t memoryBudget) {
  auto* ahead = new (std::nothrow) ImportAhead;
  if (ahead == nullptr) return nullptr;
  ahead->budget.limit = memoryBudget;
  try {
    ahead->prepared.resize(files.size());
    ahead->ready.assign(files.size(), 0);
    ahead->budget.inHand.reserve(files.size() < 257 ? files.size() : 257);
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

ImportResult importNextFile(ImportAhead& ahead, MiniPicDatabase& database, bool helpAhead) {
  assert(ahead.nextToImport < ahead.files.size() && "more files imported than were given");
  if (ahead.nextToImport >= ahead.files.size()) return ImportResult::Unreadable;
  const std::size_t i = ahead.nextToImport++;
  PreparedImport prepared;
  {
    std::unique_lock<std::mutex> hold(ahead.lock);
    while (!ahead.ready[i]) {
      // Rather than wait, help: prepare a file no worker has claimed yet (this one, or, when
      // helping ahead, a later one while a worker finishes this).
      const std::size_t unclaimed = ahead.nextToClaim.load();
      if (unclaimed < ahead.files.size() && (helpAhead || unclaimed <= i)) {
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

bool nextFilePrepared(ImportAhead& ahead, std::chrono::milliseconds wait) {
  const std::size_t i = ahead.nextToImport;
  if (i >= ahead.files.size() || ahead.workers.workers() == 0) return true;
  std::unique_lock<std::mutex> hold(ahead.lock);
  // Every file before it is imported, so the workers are on it or later ones; one that has
  // not claimed it yet is about to.
  return ahead.preparedOne.wait_for(hold, wait, [&] { return ahead.ready[i] != 0 || ahead.stopping.load(); }) &&
         ahead.ready[i] != 0;
}

std::size_t importFileCount(const ImportAhead& ahead) { return ahead.files.size(); }

std::size_t importedFileCount(const ImportAhead& ahead) { return ahead.nextToImport; }

void stopImportAhead(ImportAhead* ahead) {
  if (ahead == nullptr) return;
  ahead->stopping.store(true);
  {
    // A worker waiting for memory goes on (and finds the import stopping after its file).
    std::lock_guard<std::mutex> hold(ahead->budget.lock);
    ahead->budget.stopping = true;
  }
  ahead->budget.fileDone.notify_all();
  ahead->workers.join();
  for (PreparedImport& p : ahead->prepared) discardPreparedImport(p);
  delete ahead;
}
