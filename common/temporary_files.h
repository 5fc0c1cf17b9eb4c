// Temporary files written beside the file they will replace, under short names of their
// own: ".qltr-<pid>-<n>" (at most 24 characters, so a name near the file system's limit
// still gets one). While one exists it is exclusively locked (byte 0, see file_lock.h) by
// the process writing it, and it is removed if that process is ended by SIGINT or SIGTERM.
// One left by a process that is gone (killed outright, or a power cut) is removed by
// removeStaleTemporaries.
#pragma once

#include <string>

#include "common/file_failure.h"

class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() { remove(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates a new empty file in folder, open for writing and locked, with permissions
  // 0666 less the umask (as a plain create gives), or 0600 with privateFile. False, with
  // *failure set, when none can be made.
  bool create(const std::string& folder, bool privateFile, FileFailure* failure);

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // The file was renamed to a name of its own: it is no longer ours to remove. The
  // descriptor (and its lock) stays open; the caller takes it over and closes it.
  int keepUnderNewName();

  // Closes the file and removes it, unless it was kept. Called by the destructor.
  void remove();

 private:
  int fd_ = -1;
  int slot_ = -1;  // its place among the files removed on a signal; -1 for none
  std::string path_;
};

// Removes every temporary file of ours in folder whose process no longer exists and which
// nobody holds locked (files of the older ".qdb-save-<pid>-<n>" names too). Failures are
// ignored: whatever stays is tried again on a later call.
void removeStaleTemporaries(const std::string& folder);
