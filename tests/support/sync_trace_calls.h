// fsync and rename for the whole test program, recorded and then forwarded to the system
// (sync_trace.h). Include this in exactly one source file of a test program.
#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "support/sync_trace.h"

extern "C" int fsync(int fd) {
  const std::string path = SyncTrace::pathOf(fd);
  SyncTrace::record("fsync " + path);
  if (const int error = SyncTrace::runBeforeSync(path)) {
    errno = error;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) {
  SyncTrace::record(std::string("rename ") + from + " " + to);
  return renameat(AT_FDCWD, from, AT_FDCWD, to);
}
