// The engine's one set of worker threads. Every piece of work that runs on several threads
// (scoring a pass, resampling a large picture, reading pictures ahead during an import)
// runs on a WorkerPool that its caller owns and passes in; the engine keeps none of its own.
// (One thread is not the pool's: a save behind the desktop scan's steps, database/
// save_behind.h, is written on a thread of its own, since the scan keeps every thread of the
// pool reading pictures ahead.)
//
// Work is cut by the caller, never by which thread happens to be free, so results do not
// depend on the number of threads (see DESIGN.md, determinism).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

class WorkerPool {
 public:
  // A pool that runs work on up to `threads` threads at once (from 1 to 256; other values
  // are brought into that range): the calling thread and up to threads - 1 of its own,
  // started on first need and kept until the pool is destroyed. Under the scalar switch
  // (QUILTORA_SCALAR=1) a pool has one thread whatever it is asked for.
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The most threads a call may use, the caller's included.
  int threads() const;

  // Calls work(band) once for every band from 0 to bands - 1 (at most threads()), band 0 on
  // the calling thread and each other band on a thread of its own, woken for it alone, and
  // returns when all are done. Bands must not share anything they write. A band that finds
  // no free thread (none could be started, or they are all busy with other work) runs on the
  // calling thread after band 0, so the work always completes.
  void runBands(int bands, const std::function<void(int band)>& work);

  // Calls work(band, first, last) for count items cut into bands contiguous ranges of nearly
  // equal size, in order (band b starts at count / bands * b + (count % bands) * b / bands),
  // through runBands. Fewer bands than asked for when there are fewer items or threads.
  void runRanges(std::size_t count, int bands,
                 const std::function<void(int band, std::size_t first, std::size_t last)>& work);

  // Work that goes on while the caller returns to its own: workers - 1 threads of the pool
  // (at most threads() - 1, fewer when some are busy) each call work(worker) from 1 upwards,
  // until join() waits for them. The caller is worker 0 and does its share itself. The
  // threads are the pool's again after join(); a Background that is destroyed joins.
  class Background {
   public:
    Background();
    Background(Background&& other) noexcept;
    Background& operator=(Background&& other) noexcept;
    ~Background();
    // Waits until every worker's call has returned.
    void join();
    // How many threads run work besides the caller's.
    int workers() const;

   private:
    friend class WorkerPool;
    struct Group;
    std::unique_ptr<Group> group_;
  };
  Background startBackground(int workers, std::function<void(int worker)> work);

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

// runRanges over count items with a band for each of the pool's threads; without a pool,
// work(0, 0, count) on the calling thread.
void runRangesOn(WorkerPool* pool, std::size_t count,
                 const std::function<void(int band, std::size_t first, std::size_t last)>& work);
