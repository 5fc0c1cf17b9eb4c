// Records the calls that make a file durable, fsync and rename, as the program under test
// makes them, and lets a test hold or fail an fsync. sync_trace_calls.h defines both
// functions for the whole test program (its definitions stand before the C library's),
// forwarding each to the system; include that in exactly one source file of a test program,
// and this one wherever else SyncTrace is used.
//
//   SyncTrace::start();  ... save ...  SyncTrace::stop();
//   SyncTrace::calls: "fsync <path>", "rename <from> <to>" in the order made.
//   SyncTrace::setBeforeSync(hook): hook(path) runs at every fsync, on the thread making it,
//   before the sync; it may wait there, and a non-zero result fails the fsync with that errno.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct SyncTrace {
  static inline std::mutex lock;
  static inline bool on = false;
  static inline std::vector<std::string> calls;
  static inline std::function<int(const std::string& path)> beforeSync;

  static void start() {
    std::lock_guard<std::mutex> hold(lock);
    calls.clear();
    on = true;
  }
  static std::vector<std::string> stop() {
    std::lock_guard<std::mutex> hold(lock);
    on = false;
    return calls;
  }
  static void record(const std::string& call) {
    std::lock_guard<std::mutex> hold(lock);
    if (on) calls.push_back(call);
  }
  // An empty hook takes the last one away.
  static void setBeforeSync(std::function<int(const std::string& path)> hook) {
    std::lock_guard<std::mutex> hold(lock);
    beforeSync = std::move(hook);
  }
  // The hook's answer for an fsync of path (0 without a hook), run outside the lock.
  static int runBeforeSync(const std::string& path) {
    std::function<int(const std::string&)> hook;
    {
      std::lock_guard<std::mutex> hold(lock);
      hook = beforeSync;
    }
    return hook ? hook(path) : 0;
  }
  // The path an open descriptor stands for.
  static std::string pathOf(int fd) {
    char link[64], path[PATH_MAX + 1];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, PATH_MAX);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "?";
  }
};
