#include "database/directory_scan.h"

#include "common/directory_listing.h"
#include "common/engine_events.h"
#include "common/regular_file.h"
#include "common/text_copy.h"
#include "database/database_file.h"
#include "database/parallel_import.h"

std::string joinScanPath(const std::string& directory, const std::string& name) { return directory + "/" + name; }

ImportResult skipEntry(MiniPicDatabase& database, const char* name) {
  PreparedImport skipped;
  copyText(skipped.name, sizeof skipped.name, name);
  lowerCaseAscii(skipped.name);
  return finishImport(database, skipped);  // not accepted: "Skipping: <name>"
}

DirectoryScan::~DirectoryScan() { stop(); }

bool DirectoryScan::start(const char* chosenFullPath, WorkerPool* pool) {
  if (active_) return false;
  const std::string chosen = chosenFullPath;
  const std::size_t slash = chosen.rfind('/');
  // A bare file name lies in the working directory.
  directory_ = slash == std::string::npos ? "." : chosen.substr(0, slash);
  if (!listDirectory(directory_.empty() ? "/" : directory_, entries_)) entries_.clear();
  taken_ = 0;
  fileCurrent_ = false;
  pending_ = false;
  savedOnce_ = false;
  closing_ = false;
  lastSaveBegun_ = false;
  if (entries_.empty()) return false;
  // A FIFO, device or folder is skipped without being opened: opening a FIFO waits for a
  // writer that may never come. The others are read ahead in order.
  special_.assign(entries_.size(), 0);
  std::vector<ImportFile> files;
  files.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::string path = joinScanPath(directory_, entries_[i]);
    if (isSpecialFile(path)) special_[i] = 1;
    else files.push_back({entries_[i], path});
  }
  ahead_ = startImportAhead(std::move(files), pool);
  active_ = ahead_ != nullptr;
  return active_;
}

void DirectoryScan::stop() {
  behind_.abandon();
  stopImportAhead(ahead_);
  ahead_ = nullptr;
  active_ = false;
  closing_ = false;
  entries_.clear();
  special_.clear();
}

void DirectoryScan::finish(MiniPicDatabase& database) {
  if (!active_) return;
  ScanStep ignored;
  if (behind_.inFlight()) endSaveBehind(database, &ignored);
  if (pending_ || (taken_ > 0 && !fileCurrent_)) fileCurrent_ = saveDatabase(database);
  stop();
}

void DirectoryScan::beginSaveBehind(MiniPicDatabase& database) {
  // The list as it is now goes into this save; a failure shows its text and is tried again.
  fileCurrent_ = false;
  pending_ = !behind_.start(database);
}

void DirectoryScan::endSaveBehind(MiniPicDatabase& database, ScanStep* step) {
  const bool ok = behind_.finish(database);
  step->saved = ok;
  if (!ok) pending_ = true;  // a failed save is tried again at the next chance
  fileCurrent_ = !pending_;
}

ScanStep DirectoryScan::step(MiniPicDatabase& database, std::uint32_t now) {
  ScanStep step;
  if (!active_) return step;
  if (closing_) {
    closeBehind(database, &step, kLongestStepWait);
    return step;
  }
  // Still being read: the next turn takes it.
  if (special_[taken_] == 0 && !nextFilePrepared(*ahead_, entryWait_)) return step;
  step.taken = true;
  const std::size_t entry = taken_++;
  lastPath_ = joinScanPath(directory_, entries_[entry]);
  step.result =
      special_[entry] ? skipEntry(database, entries_[entry].c_str()) : importNextFile(*ahead_, database, false);
  const bool last = taken_ == entries_.size();
  if (database.count <= saveEveryEntryUpTo_) {
    // A save still in flight (another program's removals took the list back under the
    // size) ends first: one save at a time.
    if (behind_.inFlight()) endSaveBehind(database, &step);
    // An entry that added nothing leaves the file as the last save wrote it: rewriting a
    // large database for every skipped file would make a scan quadratic for nothing.
    fileCurrent_ = saveDatabase(database, fileCurrent_ && step.result != ImportResult::Imported);
    step.saved = fileCurrent_;
    pending_ = !fileCurrent_;
    if (last) {
      stop();
      step.ended = true;
    }
  } else {
    if (step.result == ImportResult::Imported) pending_ = true;
    // The save in flight ends once written.
    if (behind_.inFlight() && behind_.written()) endSaveBehind(database, &step);
    if (!behind_.inFlight() && !fileCurrent_) pending_ = true;
    if (last) {
      closing_ = true;
      closeBehind(database, &step, std::chrono::milliseconds(0));
    } else if (pending_ && !behind_.inFlight() &&
               (!savedOnce_ || static_cast<std::uint32_t>(now - lastSave_) >= kSaveInterval)) {
      beginSaveBehind(database);
      savedOnce_ = true;
      lastSave_ = now;
    }
  }
  emitDatabaseChanged(database, DatabaseChange::Edited);
  return step;
}

void DirectoryScan::closeBehind(MiniPicDatabase& database, ScanStep* step, std::chrono::milliseconds wait) {
  if (behind_.inFlight()) {
    if (!behind_.waitWrittenFor(wait)) return;
    endSaveBehind(database, step);
  }
  // One save of what the save in flight did not hold (or of everything, when it failed):
  // the scan ends with it, whether or not it succeeds, as it ended with its last save.
  if (pending_ && !lastSaveBegun_) {
    lastSaveBegun_ = true;
    beginSaveBehind(database);
    if (behind_.inFlight()) return;
  }
  stop();
  step->ended = true;
}
