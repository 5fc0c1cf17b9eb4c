#include "database/directory_scan.h"

#include <vector>

#include "common/directory_listing.h"
#include "common/feedback.h"
#include "database/database_file.h"
#include "database/minipic_import.h"
#include "database/open_database.h"

namespace {

// The one scan that can run at a time.
struct DirectoryScan {
  std::string directory;            // without a trailing separator; empty for the root
  std::vector<std::string> entries; // the whole listing, taken when the scan starts
  std::size_t waiting = 0;          // index of the entry the next step takes
  bool active = false;
  bool fileCurrent = false;         // the last step's save succeeded: the file holds the list
  std::string lastPath;
};

DirectoryScan& scan() {
  static DirectoryScan state;
  return state;
}

}  // namespace

std::string joinScanPath(const std::string& directory, const std::string& name) {
  return directory + "/" + name;
}

bool startDirectoryScan(const char* chosenFullPath) {
  DirectoryScan& s = scan();
  if (s.active || openDatabase() == nullptr) return false;
  const std::string chosen = chosenFullPath;
  const std::size_t slash = chosen.rfind('/');
  // A bare file name lies in the working directory.
  s.directory = slash == std::string::npos ? "." : chosen.substr(0, slash);
  if (!listDirectory(s.directory.empty() ? "/" : s.directory, s.entries)) s.entries.clear();
  s.waiting = 0;
  s.fileCurrent = false;
  s.active = !s.entries.empty();
  return s.active;
}

bool isScanActive() { return scan().active; }

void directoryScanStep() {
  DirectoryScan& s = scan();
  if (!s.active) return;
  MiniPicDatabase* database = openDatabase();
  if (database == nullptr) {  // nothing to import into: the scan cannot go on
    s.active = false;
    return;
  }
  const std::string& name = s.entries[s.waiting];
  s.lastPath = joinScanPath(s.directory, name);
  const ImportResult result = importPictureFile(*database, name.c_str(), s.lastPath.c_str());
  // An entry that added nothing leaves the file as the last save wrote it: rewriting a
  // large database for every skipped file would make a scan quadratic for nothing.
  s.fileCurrent = saveDatabase(*database, s.fileCurrent && result != ImportResult::Imported);
  if (++s.waiting == s.entries.size()) {
    s.active = false;
    s.entries.clear();
  }
  feedbackRedrawGrid();
}

const char* lastScanPath() { return scan().lastPath.c_str(); }
