// The directory scan: imports one entry of a directory per step, saving the database after
// each. Entries come in the order listDirectory gives ("." and ".." first, then bytewise
// name order), so the batch tool's import of a folder sees the same order.
#pragma once

#include <string>
#include <vector>

#include "database/minipic.h"
#include "database/minipic_import.h"

// What one step did.
struct ScanStep {
  bool taken = false;            // an entry was waiting and was imported
  ImportResult result = ImportResult::Skipped;
  bool saved = false;            // the save after it succeeded
  bool ended = false;            // that was the last entry
};

class DirectoryScan {
 public:
  // Lists the directory of chosenFullPath (the path without its last component; a bare
  // file name lies in the working directory). True when an entry is waiting, that is, the
  // scan is active; false, and nothing changes, when a scan is already active.
  bool start(const char* chosenFullPath);

  // True while an entry is waiting for step.
  bool active() const { return active_; }

  // Imports the waiting entry (directory and name joined by '/') into database, saves it,
  // moves to the next entry (the scan ends after the last) and tells of the edit.
  ScanStep step(MiniPicDatabase& database);

  // Ends the scan at once, leaving the entries not yet taken.
  void stop();

  // The full path the last step formed: the picture choosers start from it.
  const std::string& lastPath() const { return lastPath_; }

 private:
  std::string directory_;             // without a trailing separator; empty for the root
  std::vector<std::string> entries_;  // the whole listing, taken when the scan starts
  std::size_t waiting_ = 0;           // index of the entry the next step takes
  bool active_ = false;
  bool fileCurrent_ = false;          // the last step's save succeeded: the file holds the list
  std::string lastPath_;
};

// directory and name joined by '/'; an empty directory stands for the root.
std::string joinScanPath(const std::string& directory, const std::string& name);

// An entry that is not a regular file (a FIFO, a device, a folder; isSpecialFile), passed
// over without being opened: shows "Skipping: <name>" (lower-cased) as a name without a
// picture extension does. The batch tool's import of a folder skips the same entries.
ImportResult skipEntry(MiniPicDatabase& database, const char* name);
