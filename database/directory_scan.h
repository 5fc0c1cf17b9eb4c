// The directory scan: imports one entry of a directory per step. Entries come in the order
// listDirectory gives ("." and ".." first, then bytewise name order), so the batch tool's
// import of a folder sees the same order. The next entries are read and resampled ahead on
// the pool's threads while each step takes one in order and shows its texts. A step waits
// at most kLongestStepWait for its entry to be read: a photo of many megapixels takes a
// worker a few hundred milliseconds, and the step that finds it still being read takes
// nothing and gives the window's loop back, so that the window never stops answering.
//
// Saving: while the database holds at most kSaveEveryEntryUpTo MiniPics (a save of a few
// milliseconds), after every entry, exactly as a scan always did. Beyond that, at most once
// every kSaveInterval milliseconds, and always at the end (after the last entry, or when the
// scan is finished early, the program closing): the file after a scan is the same bytes
// either way, and a crash loses the entries since the last save that got written (about a
// second, and the time a save takes). Those saves run behind the steps (save_behind.h): a
// step takes the lock, brings in another program's change and takes the list, and a later
// step that finds the file written records it. No step waits for one: after the last entry
// the scan stays active while its last saves run (the save in flight, then one of what it
// did not hold), each step waiting at most kLongestStepWait for them, so that the window's
// loop goes on; it ends with the step that records the last one. finish waits for the save
// in flight and then saves what is left. One save at a time: a save that falls due while
// another is in flight is begun once that one has ended (by the step that ends it, at the
// earliest). A failed save is tried again when the next is due; the last is made once.
//
// Texts: each save shows "Saving Database: %s" and then "" (or "Cannot save database: %s")
// together, from the step that ends it, after that step's entry's texts, where a save made
// by the step itself shows them; so no entry's texts come between a save's. A save that
// fails before it writes anything shows "Cannot save database: %s" alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "database/minipic.h"
#include "database/minipic_import.h"
#include "database/save_behind.h"

class WorkerPool;
struct ImportAhead;

// What one step did.
struct ScanStep {
  bool taken = false;  // an entry was imported (none while it is read, or after the last)
  ImportResult result = ImportResult::Skipped;
  bool saved = false;  // a save that ended in this step succeeded
  bool ended = false;  // the scan ended: its last entry was taken and its last save made
};

constexpr std::int32_t kSaveEveryEntryUpTo = 300;
constexpr std::uint32_t kSaveInterval = 1000;
// The longest a step waits for its entry to be read, or after the last entry for the save
// in flight.
constexpr std::chrono::milliseconds kLongestStepWait{10};

class DirectoryScan {
 public:
  DirectoryScan() = default;
  ~DirectoryScan();
  DirectoryScan(const DirectoryScan&) = delete;
  DirectoryScan& operator=(const DirectoryScan&) = delete;

  // Lists the directory of chosenFullPath (the path without its last component; a bare
  // file name lies in the working directory) and starts reading its entries ahead on the
  // pool's threads (none without a pool); entries that are not regular files are never
  // opened. True when an entry is waiting, that is, the scan is active; false, and nothing
  // changes, when a scan is already active.
  bool start(const char* chosenFullPath, WorkerPool* pool = nullptr);

  // True while an entry, or after the last one a save, is waiting for step.
  bool active() const { return active_; }

  // How long a step waits for its entry to be read before it takes nothing (kLongestStepWait
  // unless set; tests that count an entry a step set longer).
  void setEntryWait(std::chrono::milliseconds wait) { entryWait_ = wait; }

  // Imports the waiting entry (directory and name joined by '/') into database, saves as
  // the policy above says (now: a millisecond clock, such as the platform's tick count),
  // moves to the next entry and tells of the edit; takes nothing, and tells of nothing, when
  // the entry is still being read after the entry wait. After the last entry of a large
  // database a step takes no entry and tells of no edit: it ends the last saves when they
  // are written. The database must be the same one at every step of a scan.
  ScanStep step(MiniPicDatabase& database, std::uint32_t now);

  // Ends the scan at once, leaving the entries not yet taken: a save in flight is waited
  // for and the entries taken since it are saved (the program closing).
  void finish(MiniPicDatabase& database);

  // Ends the scan at once without saving (no database to save into): a save in flight is
  // waited for and dropped, so the database must go too.
  void stop();

  // A save runs behind the steps: begun by a step, not yet ended by one.
  bool savingBehind() const { return behind_.inFlight(); }
  // Waits until a save behind the steps, if any, is written; the next step ends it (tests
  // drive the steps by hand and so make that step come after the writing).
  void waitForSaveWritten() const { behind_.waitWritten(); }

  // The full path the last step formed: the picture choosers start from it.
  const std::string& lastPath() const { return lastPath_; }

  // Up to how many MiniPics a save follows every entry (kSaveEveryEntryUpTo unless set; tests
  // set less, so that a few files show both ways).
  void setSaveEveryEntryUpTo(std::int32_t count) { saveEveryEntryUpTo_ = count; }

 private:
  std::string directory_;             // without a trailing separator; empty for the root
  std::vector<std::string> entries_;  // the whole listing, taken when the scan starts
  std::vector<char> special_;         // per entry: not a regular file, skipped unopened
  ImportAhead* ahead_ = nullptr;      // the regular entries being read ahead
  std::size_t taken_ = 0;             // entries taken by steps
  bool active_ = false;
  bool fileCurrent_ = false;    // the last save succeeded: the file holds the list as it is
  bool pending_ = false;        // the list changed since the last save began, or it failed
  bool savedOnce_ = false;      // a save was begun since the database passed the size
  bool closing_ = false;        // every entry is taken; the last saves run behind the steps
  bool lastSaveBegun_ = false;  // the save of what came after the save in flight is begun
  std::uint32_t lastSave_ = 0;  // when that save was begun
  SaveBehind behind_;           // the save in flight behind the steps, if any
  std::int32_t saveEveryEntryUpTo_ = kSaveEveryEntryUpTo;
  std::chrono::milliseconds entryWait_ = kLongestStepWait;
  std::string lastPath_;

  void beginSaveBehind(MiniPicDatabase& database);
  void endSaveBehind(MiniPicDatabase& database, ScanStep* step);
  // After the last entry: ends the save in flight once written (waiting at most wait), then
  // begins the last save, or ends the scan.
  void closeBehind(MiniPicDatabase& database, ScanStep* step, std::chrono::milliseconds wait);
};

// directory and name joined by '/'; an empty directory stands for the root.
std::string joinScanPath(const std::string& directory, const std::string& name);

// An entry that is not a regular file (a FIFO, a device, a folder; isSpecialFile), passed
// over without being opened: shows "Skipping: <name>" (lower-cased) as a name without a
// picture extension does. The batch tool's import of a folder skips the same entries.
ImportResult skipEntry(MiniPicDatabase& database, const char* name);
