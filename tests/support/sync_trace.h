// Records the calls that make a file durable, fsync and rename, as the program under test
// makes them: this file defines both functions for the whole test program (its definitions
// stand before the C library's), forwarding each to the system. Include it in exactly one
// source file of a test program.
//
//   SyncTrace::start();  ... save ...  SyncTrace::stop();
//   SyncTrace::calls: "fsync <path>", "rename <from> <to>" in the order made.
#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

struct SyncTrace {
  static inline std::mutex lock;
  static inline bool on = false;
  static inline std::vector<std::string> calls;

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
  // The path an open descriptor stands for.
  static std::string pathOf(int fd) {
    char link[64], path[PATH_MAX + 1];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, PATH_MAX);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "?";
  }
};

extern "C" int fsync(int fd) {
  SyncTrace::record("fsync " + SyncTrace::pathOf(fd));
  return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) {
  SyncTrace::record(std::string("rename ") + from + " " + to);
  return renameat(AT_FDCWD, from, AT_FDCWD, to);
}
