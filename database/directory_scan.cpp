#include "database/directory_scan.h"

#include <chrono>

#include "common/directory_listing.h"
#include "common/engine_events.h"
#include "common/text_copy.h"
#include "database/database_file.h"
#include "database/parallel_import.h"

std::string joinScanPath(const std::string& directory, const std::string& name) {
  return directory + "/" + name;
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
  finishing_ = false;
  if (entries_.empty()) return false;
  std::vector<ImportFile> files;
  files.reserve(entries_.size());
  for (const std::string& name : entries_) files.push_back({name, joinScanPath(directory_, name)});
  ahead_ = startImportAhead(std::move(files), pool);
  active_ = ahead_ != nullptr;
  return active_;
}

void DirectoryScan::release() {
  collectSave(-1, nullptr);
  stopImportAhead(ahead_);
  ahead_ = nullptr;
  active_ = false;
  finishing_ = false;
  entries_.clear();
}

void DirectoryScan::stop() { release(); }

void DirectoryScan::finish(MiniPicDatabase& database) {
  if (!active_) return;
  collectSave(-1, nullptr);
  if (pending_ || (taken_ > 0 && !fileCurrent_)) fileCurrent_ = saveDatabase(database);
  release();
}

void DirectoryScan::startSave(const MiniPicDatabase& database, std::uint32_t now) {
  copyText(saving_.name, sizeof saving_.name, database.name);
  saving_.head = database.head;
  saving_.count = database.count;
  emitStatusf("Saving Database: %s", database.name);
  pending_ = false;
  lastSave_ = now;
  saverInHand_ = true;
  saver_ = std::thread([this] {
    // The save's texts are the step's to show.
    MutedEvents muted;
    saverWritten_ = saveDatabase(saving_);
    saverFinished_.release();
  });
}

bool DirectoryScan::collectSave(int waitMs, ScanStep* step) {
  if (!saverInHand_) return true;
  const bool finished = waitMs < 0   ? (saverFinished_.acquire(), true)
                        : waitMs == 0 ? saverFinished_.try_acquire()
                                      : saverFinished_.try_acquire_for(std::chrono::milliseconds(waitMs));
  if (!finished) return false;
  saver_.join();
  // The list is the database's: the copy only borrowed it.
  saving_.head = nullptr;
  saving_.count = 0;
  saverInHand_ = false;
  fileCurrent_ = saverWritten_;
  if (saverWritten_) {
    emitStatus("");
  } else {
    emitStatusf("Cannot save database: %s", saving_.name);
    pending_ = true;  // tried again at the next chance
  }
  if (step != nullptr) step->saved = saverWritten_;
  return true;
}

ScanStep DirectoryScan::step(MiniPicDatabase& database, std::uint32_t now) {
  ScanStep step;
  if (!active_) return step;
  if (finishing_) {
    // Every entry is taken: the last save is written before the scan ends.
    if (!collectSave(20, &step)) return step;
    if (pending_) {
      startSave(database, now);
      return step;
    }
    step.ended = true;
    release();
    return step;
  }

  // The outcome of a save written meanwhile comes before the entry's texts.
  collectSave(0, &step);
  step.taken = true;
  const std::size_t entry = taken_++;
  lastPath_ = joinScanPath(directory_, entries_[entry]);
  step.result = importNextFile(*ahead_, database, false);
  const bool last = taken_ == entries_.size();
  if (database.count <= saveEveryEntryUpTo_ && !saverInHand_) {
    // An entry that added nothing leaves the file as the last save wrote it: rewriting a
    // large database for every skipped file would make a scan quadratic for nothing.
    fileCurrent_ = saveDatabase(database, fileCurrent_ && step.result != ImportResult::Imported);
    step.saved = fileCurrent_;
    if (last) {
      step.ended = true;
      release();
    }
  } else {
    if (step.result == ImportResult::Imported || !fileCurrent_) pending_ = true;
    if (!saverInHand_ && pending_ && (last || static_cast<std::uint32_t>(now - lastSave_) >= kSaveInterval))
      startSave(database, now);
    if (last) {
      if (saverInHand_ || pending_) {
        finishing_ = true;
      } else {
        step.ended = true;
        release();
      }
    }
  }
  emitDatabaseChanged(database, DatabaseChange::Edited);
  return step;
}
