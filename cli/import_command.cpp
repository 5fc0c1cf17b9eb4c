// quiltora-cli import DB PATH...: files as "+ File" imports them, folders as a directory scan
// would, read ahead on every core, and the database written once at the end.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/database_argument.h"
#include "common/directory_listing.h"
#include "common/thread_settings.h"
#include "common/worker_pool.h"
#include "database/directory_scan.h"
#include "database/minipic_import.h"
#include "database/parallel_import.h"

namespace {

struct ImportCounts {
  int imported = 0, skipped = 0, unreadable = 0;
  void add(ImportResult result) {
    if (result == ImportResult::Imported) ++imported;
    else if (result == ImportResult::Skipped) ++skipped;
    else ++unreadable;
  }
};

// The folder path without trailing separators; "" for the root, as the scan keeps it.
std::string folderWithoutSeparator(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

int runImport(const CliContext& context, int argc, char** argv) {
  if (argc < 2) return reportError(kExitUsage, "usage: quiltora-cli import DB PATH...");
  // Every PATH must exist before anything is imported, so a typo changes nothing.
  for (int i = 1; i < argc; ++i) {
    struct stat info {};
    if (stat(argv[i], &info) != 0) return reportError(kExitInputOutput, "%s: %s", argv[i], std::strerror(errno));
  }
  installStatusPrinter(context);
  MiniPicDatabase database;
  if (const int code = openDatabaseArgument(argv[0], database)) return code;

  // Every folder is listed first, so that the files of all PATHs can be read and resampled
  // ahead on every core; they are then imported one by one in order, as before. A folder
  // that cannot be listed ends the import when its turn comes, as it always did.
  struct PathPlan {
    int argument;
    bool folder;
    std::size_t files;    // how many of the files to import are this PATH's
    bool unlisted;        // a folder that cannot be listed
    int listingError;     // and its errno
  };
  std::vector<PathPlan> plan;
  std::vector<ImportFile> files;
  for (int i = 1; i < argc; ++i) {
    struct stat info {};
    if (stat(argv[i], &info) == 0 && S_ISDIR(info.st_mode)) {
      const std::string folder = folderWithoutSeparator(argv[i]);
      std::vector<std::string> names;
      if (!listDirectory(folder.empty() ? "/" : folder, names)) {
        plan.push_back({i, true, 0, true, errno});
        break;
      }
      for (const std::string& name : names) files.push_back({name, joinScanPath(folder, name)});
      plan.push_back({i, true, names.size(), false, 0});
    } else {
      const char* slash = std::strrchr(argv[i], '/');
      files.push_back({slash ? slash + 1 : argv[i], argv[i]});
      plan.push_back({i, false, 1, false, 0});
    }
  }
  WorkerPool pool(availableThreads());
  ImportAhead* ahead = startImportAhead(std::move(files), &pool);
  if (ahead == nullptr) return reportError(kExitInputOutput, "out of memory");

  ImportCounts counts;
  int exitCode = kExitSuccess;
  for (const PathPlan& path : plan) {
    if (path.unlisted) {
      stopImportAhead(ahead);
      return reportError(kExitInputOutput, "%s: %s", argv[path.argument], std::strerror(path.listingError));
    }
    for (std::size_t n = 0; n < path.files; ++n) {
      const ImportResult result = importNextFile(*ahead, database);
      counts.add(result);
      // A file named on the command line that does not read is an error; the rest is kept.
      if (!path.folder && result == ImportResult::Unreadable)
        exitCode = reportError(kExitInputOutput, "%s: %s", argv[path.argument], pictureReadFailure(argv[path.argument]));
    }
  }
  stopImportAhead(ahead);
  if (!saveDatabaseArgument(database)) return kExitInputOutput;
  reportLine(context, "imported %d, skipped %d, unreadable %d", counts.imported, counts.skipped,
             counts.unreadable);
  return exitCode;
}
