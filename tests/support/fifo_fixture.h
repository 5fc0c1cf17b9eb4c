// A FIFO with a writer waiting on it, so that a test of code that must never open a FIFO
// cannot hang when that code does open it: the writer's open then completes the reader's,
// which reads an empty file and the test fails instead of waiting forever. At the end the
// writer is let go either way.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

class FifoWithWriter {
 public:
  explicit FifoWithWriter(const std::string& path) : path_(path) {
    made_ = mkfifo(path.c_str(), 0644) == 0;
    if (made_)
      writer_ = std::thread([this] {
        const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);  // waits for a reader
        if (fd >= 0) close(fd);
      });
  }
  ~FifoWithWriter() {
    if (!made_) return;
    // A reader of our own lets a writer still waiting go.
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer_.join();
    if (fd >= 0) close(fd);
  }
  bool made() const { return made_; }

 private:
  std::string path_;
  bool made_ = false;
  std::thread writer_;
};
