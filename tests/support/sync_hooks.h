// Holding or failing the sync of a save's temporary file (a ".qltr-" name) made on a thread
// other than the test's own, that is, by a save behind the caller, through SyncTrace's hook
// (the test program includes sync_trace_calls.h once). Syncs the test's own thread makes
// pass as ever.
//
//   SyncGate gate;        // such syncs wait until gate.open() (or openAfter)
//   SyncFailures fail(1); // the next such sync fails with EIO
//
// A held thread gives up after kGiveUp and says so (timedOut), so that a step that waits
// for it fails the test instead of hanging it (support/held_threads.h). One hook at a time: the last made wins, and
// each takes the hook away when it goes.
#pragma once

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "support/held_threads.h"
#include "support/sync_trace.h"

inline bool behindSync(std::thread::id testThread, const std::string& path) {
  return std::this_thread::get_id() != testThread && path.find("/.qltr-") != std::string::npos;
}

class SyncGate {
 public:
  SyncGate() : state_(std::make_shared<HeldThreads>()) {
    std::shared_ptr<HeldThreads> state = state_;  // outlives the gate while a copy of the hook runs
    SyncTrace::setBeforeSync([state](const std::string& path) {
      if (behindSync(state->testThread, path)) state->hold();
      return 0;
    });
  }
  ~SyncGate() {
    open();
    if (opener_.joinable()) opener_.join();
    SyncTrace::setBeforeSync(nullptr);
  }
  SyncGate(const SyncGate&) = delete;
  SyncGate& operator=(const SyncGate&) = delete;

  void open() { state_->open(); }
  // Opens it after delay, from a thread of its own, while the test goes on (into a call
  // that is to wait for the held sync).
  void openAfter(std::chrono::milliseconds delay) {
    opener_ = std::thread([state = state_, delay] {
      std::this_thread::sleep_for(delay);
      state->open();
    });
  }
  // Waits until a sync is held; false after kGiveUp without one.
  bool waitUntilHeld() { return state_->waitUntilHeld(); }
  int held() const { return state_->heldNow(); }
  bool isOpen() const { return state_->opened(); }
  bool timedOut() const { return state_->gaveUp(); }

 private:
  std::shared_ptr<HeldThreads> state_;
  std::thread opener_;
};

class SyncFailures {
 public:
  explicit SyncFailures(int count) : state_(std::make_shared<State>()) {
    state_->testThread = std::this_thread::get_id();
    state_->left = count;
    std::shared_ptr<State> state = state_;
    SyncTrace::setBeforeSync([state](const std::string& path) {
      if (!behindSync(state->testThread, path)) return 0;
      std::lock_guard<std::mutex> hold(state->lock);
      if (state->left == 0) return 0;
      --state->left;
      return EIO;
    });
  }
  ~SyncFailures() { SyncTrace::setBeforeSync(nullptr); }
  SyncFailures(const SyncFailures&) = delete;
  SyncFailures& operator=(const SyncFailures&) = delete;

  int left() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->left;
  }

 private:
  struct State {
    std::mutex lock;
    std::thread::id testThread;
    int left = 0;
  };
  std::shared_ptr<State> state_;
};
