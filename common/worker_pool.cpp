// Each thread of the pool sleeps on a semaphore of its own and is woken only for a band it
// was given, so a call wakes exactly the threads it uses and an idle pool costs nothing. A
// call takes the threads that are free when it starts; a band without one runs on the
// caller, which keeps nested and concurrent calls from ever waiting on each other.
#include "common/worker_pool.h"

#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/thread_settings.h"

namespace {

// Counts down the bands handed to other threads; the caller waits until it reaches zero.
// The count is guarded by a mutex and the last band wakes the caller while holding it, so
// the caller (whose stack the record is on) cannot return before that band has let go.
struct Completion {
  explicit Completion(int n) : left(n) {}
  std::mutex lock;
  std::condition_variable done;
  int left;
  void oneDone() {
    std::lock_guard<std::mutex> hold(lock);
    if (--left == 0) done.notify_one();
  }
  void wait() {
    std::unique_lock<std::mutex> hold(lock);
    done.wait(hold, [this] { return left == 0; });
  }
};

}  // namespace

struct WorkerPool::Shared {
  struct Worker {
    std::thread thread;
    std::binary_semaphore wake{0};
    // Set by the caller before wake is released; read by the worker after it wakes.
    std::function<void()> task;
    Completion* done = nullptr;
  };

  std::mutex lock;  // guards workers, free and stopping
  std::vector<std::unique_ptr<Worker>> workers;
  std::vector<Worker*> free;  // workers waiting for a task
  int ownThreads = 0;         // threads - 1: the most workers there may be
  bool startFailed = false;   // a thread could not be started: no more are tried
  bool stopping = false;

  void run(Worker* worker) {
    for (;;) {
      worker->wake.acquire();
      if (stopping) return;  // written before the wake that tells of it
      worker->task();
      worker->task = nullptr;
      Completion* done = worker->done;
      {
        // Free again before the caller hears it is done, so its next call finds it.
        std::lock_guard<std::mutex> hold(lock);
        free.push_back(worker);
      }
      done->oneDone();
    }
  }

  // Up to n free workers, taken out of the free list; new threads are started while there
  // are fewer than ownThreads.
  std::vector<Worker*> take(int n) {
    std::vector<Worker*> taken;
    std::lock_guard<std::mutex> hold(lock);
    while (static_cast<int>(free.size()) < n && static_cast<int>(workers.size()) < ownThreads && !startFailed) {
      auto worker = std::make_unique<Worker>();
      try {
        worker->thread = std::thread(&Shared::run, this, worker.get());
      } catch (const std::system_error&) {
        startFailed = true;
        break;
      }
      free.push_back(worker.get());
      workers.push_back(std::move(worker));
    }
    while (static_cast<int>(taken.size()) < n && !free.empty()) {
      taken.push_back(free.back());
      free.pop_back();
    }
    return taken;
  }

  static void give(Worker* worker, std::function<void()> task, Completion* done) {
    worker->task = std::move(task);
    worker->done = done;
    worker->wake.release();
  }
};

WorkerPool::WorkerPool(int threads) : shared_(std::make_unique<Shared>()) {
  if (threads < 1) threads = 1;
  if (threads > 256) threads = 256;
  if (scalarPathForced()) threads = 1;
  shared_->ownThreads = threads - 1;
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->stopping = true;
  }
  for (auto& worker : shared_->workers) worker->wake.release();
  for (auto& worker : shared_->workers) worker->thread.join();
}

int WorkerPool::threads() const { return shared_->ownThreads + 1; }

void WorkerPool::runBands(int bands, const std::function<void(int band)>& work) {
  if (bands > threads()) bands = threads();
  if (bands <= 1) {
    work(0);
    return;
  }
  const std::vector<Shared::Worker*> taken = shared_->take(bands - 1);
  const int pooled = static_cast<int>(taken.size());
  Completion done(pooled);
  for (int i = 0; i < pooled; ++i) {
    const int band = i + 1;
    Shared::give(
        taken[static_cast<std::size_t>(i)], [&work, band] { work(band); }, &done);
  }
  work(0);
  for (int band = pooled + 1; band < bands; ++band) work(band);
  done.wait();
}

void WorkerPool::runRanges(std::size_t count, int bands,
                           const std::function<void(int band, std::size_t first, std::size_t last)>& work) {
  if (count == 0) return;
  if (bands > threads()) bands = threads();
  if (bands < 1) bands = 1;
  if (static_cast<std::size_t>(bands) > count) bands = static_cast<int>(count);
  const auto n = static_cast<std::size_t>(bands);
  auto first = [&](int band) {
    const auto b = static_cast<std::size_t>(band);
    return count / n * b + (count % n) * b / n;
  };
  runBands(bands, [&](int band) { work(band, first(band), first(band + 1)); });
}

void runRangesOn(WorkerPool* pool, std::size_t count,
                 const std::function<void(int band, std::size_t first, std::size_t last)>& work) {
  if (pool != nullptr) pool->runRanges(count, pool->threads(), work);
  else if (count > 0) work(0, 0, count);
}

struct WorkerPool::Background::Group {
  explicit Group(int n) : done(n) {}
  Completion done;
  std::function<void(int)> work;
  int workers = 0;
  bool joined = false;
};

WorkerPool::Background::Background() = default;
WorkerPool::Background::Background(Background&& other) noexcept = default;

WorkerPool::Background& WorkerPool::Background::operator=(Background&& other) noexcept {
  if (this != &other) {
    join();
    group_ = std::move(other.group_);
  }
  return *this;
}

WorkerPool::Background::~Background() { join(); }

void WorkerPool::Background::join() {
  if (!group_ || group_->joined) return;
  group_->done.wait();
  group_->joined = true;
}

int WorkerPool::Background::workers() const { return group_ ? group_->workers : 0; }

WorkerPool::Background WorkerPool::startBackground(int workers, std::function<void(int worker)> work) {
  Background background;
  if (workers > threads()) workers = threads();
  const std::vector<Shared::Worker*> taken = workers > 1 ? shared_->take(workers - 1) : std::vector<Shared::Worker*>{};
  const int pooled = static_cast<int>(taken.size());
  background.group_ = std::make_unique<Background::Group>(pooled);
  Background::Group& group = *background.group_;
  group.work = std::move(work);
  group.workers = pooled;
  for (int i = 0; i < pooled; ++i) {
    const int worker = i + 1;
    Shared::give(
        taken[static_cast<std::size_t>(i)], [&group, worker] { group.work(worker); }, &group.done);
  }
  return background;
}
