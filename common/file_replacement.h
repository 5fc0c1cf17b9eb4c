// Replacing a file whole, so that whatever happens (a failed write, a full disk, the process
// killed, the power cut) the name holds either the old content or the new, never a mix or
// an empty file:
//
//   FileReplacement replacement;
//   if (!replacement.begin(path, &failure)) ...      // the temporary file is made
//   write the content to replacement.fd()
//   if (!replacement.commit(&failure)) ...           // synced, renamed over, folder synced
//
// or, for content written through a stream in one go, replaceFileWith(path, write, &failure).
//
// A symbolic link under the name is followed (to its last target) and the file it leads to
// is replaced, the link kept. The temporary file lies beside that file under a short name of
// its own (common/temporary_files.h), so any name the file system takes can be replaced; it
// is removed on failure, by abandon or the destructor, and on SIGINT or SIGTERM. The new file
// gets the old one's permissions and, where the process may, its owner and group; a new name
// gets what a plain create gives. Only a regular file (or nothing) is replaced.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "common/file_failure.h"
#include "common/temporary_files.h"

class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement() { abandon(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Finds the real file of path and makes the temporary file beside it. False, with
  // *failure set, when path leads to something other than a regular file or the folder
  // takes no new file.
  bool begin(const std::string& path, FileFailure* failure);

  // The temporary file, open for reading and writing at offset 0, exclusively locked (byte 0).
  int fd() const { return temporary_.fd(); }
  // The file that will be replaced (path with its links followed).
  const std::string& realPath() const { return realPath_; }

  // Syncs the temporary file to the disk, gives it the old file's permissions, owner and
  // group, renames it over the real file and syncs the folder, so the new name is on the
  // disk too. False, with *failure set and the temporary file removed, when any of it fails
  // before the rename; a failed sync of the folder after it is reported too, though the
  // name then already holds the new content.
  bool commit(FileFailure* failure);

  // After a commit: the descriptor of the new file under its final name, still locked,
  // for the caller to keep and close. -1 before.
  int takeCommitted();
  // The commit renamed the temporary file over the real one (its folder's sync may have
  // failed after), and the new file was not yet taken.
  bool renamed() const { return committed_ >= 0; }

  // Removes the temporary file, if any; nothing is replaced.
  void abandon();

 private:
  TemporaryFile temporary_;
  std::string realPath_;
  int committed_ = -1;
};

// Replaces path whole with what write puts in the stream it is given (on a copy of the
// temporary file's descriptor), through a FileReplacement. True when write returned true and
// the stream and the replacement were completed; otherwise false, with *failure set (when
// given) to the first reason, the name as it was (unless only the folder's sync after the
// rename failed) and no temporary file left.
bool replaceFileWith(const std::string& path, const std::function<bool(std::FILE*)>& write, FileFailure* failure);

// Hands what was written to the stream so far to the disk without waiting for it, so that
// the sync of a large file's commit waits for its last part only (a mosaic of 8 MB: about 1
// instead of 5 ms). False when the stream's buffer could not be written; a file system
// that cannot start the writing early just leaves it to the sync.
bool startWriteback(std::FILE* file);
// The same for bytes written to fd (not through a stream) from offset on.
void startWriteback(int fd, std::uint64_t offset, std::uint64_t bytes);

// Syncs a folder, so that the names made, renamed or removed in it are on the disk. A file
// system that cannot sync folders counts as done.
bool syncFolder(const std::string& folder, FileFailure* failure);
