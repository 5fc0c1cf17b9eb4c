// The directory scan: imports one entry of a directory per step. Entries come in the order
// listDirectory gives ("." and ".." first, then bytewise name order), so the batch tool's
// import of a folder sees the same order. The next entries are read and resampled ahead on
// the pool's threads while each step takes one in order, shows its texts and saves.
//
// Saving: while the database holds at most kSaveEveryEntryUpTo MiniPics (a save of a few
// milliseconds), after every entry, exactly as a scan always did. Beyond that, at most once
// every kSaveInterval milliseconds, each save written by a thread of its own from the list
// as it stood while the steps go on (the list only grows at its head during a scan, so the
// records saved do not change), and always at the end: the scan stays active until the
// last save is written, so nothing else changes the database before. The file after a scan
// is the same bytes either way; a crash loses at most the entries since the last save
// began. "Saving Database: %s" is shown when a save is made.
#pragma once

#include <cstdint>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "database/minipic.h"
#include "database/minipic_import.h"

class WorkerPool;
struct ImportAhead;

// What one step did.
struct ScanStep {
  bool taken = false;            // an entry was waiting and was imported
  ImportResult result = ImportResult::Skipped;
  bool saved = false;            // a save made or finished in this step succeeded
  bool ended = false;            // the scan is over: every entry taken, the file written
};

constexpr std::int32_t kSaveEveryEntryUpTo = 300;
constexpr std::uint32_t kSaveInterval = 1000;

class DirectoryScan {
 public:
  DirectoryScan() = default;
  ~DirectoryScan();  // stops, waiting for a save in hand
  DirectoryScan(const DirectoryScan&) = delete;
  DirectoryScan& operator=(const DirectoryScan&) = delete;

  // Lists the directory of chosenFullPath (the path without its last component; a bare
  // file name lies in the working directory) and starts reading its entries ahead on the
  // pool's threads (none without a pool). True when an entry is waiting, that is, the scan
  // is active; false, and nothing changes, when a scan is already active.
  bool start(const char* chosenFullPath, WorkerPool* pool = nullptr);

  // True while an entry is waiting for step, or the last save is being written.
  bool active() const { return active_; }

  // Imports the waiting entry (directory and name joined by '/') into database, saves as
  // the policy above says (now: a millisecond clock, such as the platform's tick count),
  // moves to the next entry and tells of the edit. Once every entry is taken, a step waits
  // a little for the last save and ends the scan when it is written.
  ScanStep step(MiniPicDatabase& database, std::uint32_t now);

  // Ends the scan at once, leaving the entries not yet taken: the entries taken so far are
  // saved first when a save of them is due (the program closing).
  void finish(MiniPicDatabase& database);

  // Ends the scan at once without saving (no database to save into).
  void stop();

  // The full path the last step formed: the picture choosers start from it.
  const std::string& lastPath() const { return lastPath_; }

  // Up to how many MiniPics a save follows every entry (kSaveEveryEntryUpTo unless set; tests
  // set less, so that a few files show both ways).
  void setSaveEveryEntryUpTo(std::int32_t count) { saveEveryEntryUpTo_ = count; }

 private:
  void startSave(const MiniPicDatabase& database, std::uint32_t now);
  // Takes the outcome of the save in hand when it is written (waiting up to waitMs for it);
  // true when there is none in hand afterwards.
  bool collectSave(int waitMs, ScanStep* step);
  void release();

  std::string directory_;             // without a trailing separator; empty for the root
  std::vector<std::string> entries_;  // the whole listing, taken when the scan starts
  ImportAhead* ahead_ = nullptr;      // the entries being read ahead
  std::size_t taken_ = 0;             // entries taken by steps
  bool active_ = false;
  bool finishing_ = false;            // every entry taken; the last save is due or in hand
  bool fileCurrent_ = false;          // the last save succeeded: the file holds the list as it was
  bool pending_ = false;              // the list changed since the last save began
  std::uint32_t lastSave_ = 0;        // when the last save behind the steps began
  std::int32_t saveEveryEntryUpTo_ = kSaveEveryEntryUpTo;
  std::string lastPath_;

  // The save in hand: its own copy of the list's head, count and name, its thread, and
  // its outcome once finished is released.
  MiniPicDatabase saving_;
  std::thread saver_;
  bool saverInHand_ = false;
  bool saverWritten_ = false;
  std::binary_semaphore saverFinished_{0};
};

// directory and name joined by '/'; an empty directory stands for the root.
std::string joinScanPath(const std::string& directory, const std::string& name);
