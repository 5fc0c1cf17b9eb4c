// Threads other than the test's held at a gate until the test opens it (SyncGate holds the
// syncs of saves behind the steps, PictureGate the reading of pictures on workers). A held
// thread gives up after kGiveUp and says so (timedOut); from then on no thread waits, so a
// call that waits for a held one fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Long enough for any step that does not wait for a held thread, on a loaded machine and
// under the sanitizers.
constexpr std::chrono::seconds kGiveUp{20};

struct HeldThreads {
  std::mutex lock;
  std::condition_variable changed;
  std::thread::id testThread = std::this_thread::get_id();
  bool isOpen = false;
  int held = 0;  // threads waiting now
  bool timedOut = false;

  // Waits, on a thread other than the test's, until the gate is open.
  void hold() {
    std::unique_lock<std::mutex> guard(lock);
    if (isOpen || timedOut) return;
    ++held;
    changed.notify_all();
    if (!changed.wait_for(guard, kGiveUp, [&] { return isOpen; })) timedOut = true;
    --held;
  }
  void open() {
    std::lock_guard<std::mutex> guard(lock);
    isOpen = true;
    changed.notify_all();
  }
  // Waits until a thread is held; false after kGiveUp without one.
  bool waitUntilHeld() {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, kGiveUp, [&] { return held > 0; });
  }
  int heldNow() {
    std::lock_guard<std::mutex> guard(lock);
    return held;
  }
  bool opened() {
    std::lock_guard<std::mutex> guard(lock);
    return isOpen;
  }
  bool gaveUp() {
    std::lock_guard<std::mutex> guard(lock);
    return timedOut;
  }
};
