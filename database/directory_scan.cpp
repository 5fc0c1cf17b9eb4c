#include "database/directory_scan.h"

#include "common/directory_listing.h"
#include "common/regular_file.h"
#include "common/text_copy.h"
#include "common/engine_events.h"
#include "database/database_file.h"

std::string joinScanPath(const std::string& directory, const std::string& name) {
  return directory + "/" + name;
}

ImportResult skipEntry(MiniPicDatabase& database, const char* name) {
  PreparedImport skipped;
  copyText(skipped.name, sizeof skipped.name, name);
  lowerCaseAscii(skipped.name);
  return finishImport(database, skipped);  // not accepted: "Skipping: <name>"
}

bool DirectoryScan::start(const char* chosenFullPath) {
  if (active_) return false;
  const std::string chosen = chosenFullPath;
  const std::size_t slash = chosen.rfind('/');
  // A bare file name lies in the working directory.
  directory_ = slash == std::string::npos ? "." : chosen.substr(0, slash);
  if (!listDirectory(directory_.empty() ? "/" : directory_, entries_)) entries_.clear();
  waiting_ = 0;
  fileCurrent_ = false;
  active_ = !entries_.empty();
  return active_;
}

void DirectoryScan::stop() {
  active_ = false;
  entries_.clear();
}

ScanStep DirectoryScan::step(MiniPicDatabase& database) {
  ScanStep step;
  if (!active_) return step;
  step.taken = true;
  const std::string& name = entries_[waiting_];
  lastPath_ = joinScanPath(directory_, name);
  // A FIFO, device or folder is skipped without being opened: opening a FIFO waits for a
  // writer that may never come.
  step.result = isSpecialFile(lastPath_) ? skipEntry(database, name.c_str())
                                         : importPictureFile(database, name.c_str(), lastPath_.c_str());
  // An entry that added nothing leaves the file as the last save wrote it: rewriting a
  // large database for every skipped file would make a scan quadratic for nothing.
  fileCurrent_ = saveDatabase(database, fileCurrent_ && step.result != ImportResult::Imported);
  step.saved = fileCurrent_;
  if (++waiting_ == entries_.size()) {
    stop();
    step.ended = true;
  }
  emitDatabaseChanged(database, DatabaseChange::Edited);
  return step;
}
