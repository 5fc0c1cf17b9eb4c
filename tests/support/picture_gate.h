// Holding the reading of pictures on threads other than the test's: while a PictureGate is
// closed, every picture allocation made there (a reader's first is its picture record)
// waits until open() is called, so a test sees what its own thread does while a worker is
// still reading a file. The test's own thread allocates as ever.
//
//   PictureGate gate;      // installs the hooks: pictures read on workers wait
//   gate.waitUntilHeld();  // a worker is waiting
//   gate.open();           // they go on
//
// A held thread gives up after kGiveUp, opening the gate, and says so (timedOut), so that a
// call that waits for it fails the test instead of hanging it. The hooks stay installed, open, after the
// gate goes (replacing them while a worker may still allocate would race); the next test's
// set-up installs its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "common/aligned_buffer.h"
#include "imagefile/pixel_image.h"
#include "tests/support/sync_hooks.h"

class PictureGate {
 public:
  // Install before any worker that reads pictures starts.
  PictureGate() {
    State& s = state();
    {
      std::lock_guard<std::mutex> guard(s.lock);
      s.testThread = std::this_thread::get_id();
      s.isOpen = false;
      s.held = 0;
      s.timedOut = false;
    }
    setAllocationHooks(&PictureGate::allocate, &PictureGate::release);
  }
  ~PictureGate() { open(); }
  PictureGate(const PictureGate&) = delete;
  PictureGate& operator=(const PictureGate&) = delete;

  void open() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.isOpen = true;
    s.changed.notify_all();
  }
  // Waits until a worker is held; false after kGiveUp without one.
  bool waitUntilHeld() {
    State& s = state();
    std::unique_lock<std::mutex> guard(s.lock);
    return s.changed.wait_for(guard, kGiveUp, [&] { return s.held > 0; });
  }
  bool timedOut() const {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.timedOut;
  }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::thread::id testThread;
    bool isOpen = true;
    int held = 0;  // threads waiting now
    bool timedOut = false;
  };
  static State& state() {
    static State s;
    return s;
  }
  static void* allocate(std::size_t bytes) {
    State& s = state();
    {
      std::unique_lock<std::mutex> guard(s.lock);
      if (std::this_thread::get_id() != s.testThread && !s.isOpen) {
        ++s.held;
        s.changed.notify_all();
        if (!s.changed.wait_for(guard, kGiveUp, [&] { return s.isOpen; })) {
          s.timedOut = true;
          s.isOpen = true;  // given up: nothing else waits
        }
        --s.held;
      }
    }
    return alignedAllocate(bytes);
  }
  static void release(void* block) { alignedRelease(block); }
};
