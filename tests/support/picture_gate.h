// Holding the reading of pictures on threads other than the test's: while a PictureGate is
// closed, every picture allocation made there (a reader's first is its picture record)
// waits until open() is called, so a test sees what its own thread does while a worker is
// still reading a file. The test's own thread allocates as ever.
//
//   PictureGate gate;      // installs the hooks: pictures read on workers wait
//   gate.waitUntilHeld();  // a worker is waiting
//   gate.open();           // they go on
//
// A held thread gives up after kGiveUp and says so (timedOut; tests/support/held_threads.h).
// The hooks stay installed, open, after the gate goes (replacing them while a worker may
// still allocate would race); the next test's set-up installs its own.
#pragma once

#include <cstddef>
#include <mutex>
#include <thread>

#include "common/aligned_buffer.h"
#include "imagefile/pixel_image.h"
#include "tests/support/held_threads.h"

class PictureGate {
 public:
  // Install before any worker that reads pictures starts.
  PictureGate() {
    HeldThreads& s = state();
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

  void open() { state().open(); }
  bool waitUntilHeld() { return state().waitUntilHeld(); }
  bool timedOut() const { return state().gaveUp(); }

 private:
  // The hooks are installed by a gate and left open by its end, so the state outlives it.
  static HeldThreads& state() {
    static HeldThreads s;
    return s;
  }
  static void* allocate(std::size_t bytes) {
    HeldThreads& s = state();
    if (std::this_thread::get_id() != s.testThread) s.hold();
    return alignedAllocate(bytes);
  }
  static void release(void* block) { alignedRelease(block); }
};
