// quiltora-cli import DB PATH...: files as "+ File" imports them, folders as a directory scan
// would, read ahead on every core, and the database written once at the end. The database
// is held (its change lock) from the load to the save, so imports running at once each keep
// every record of the others.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/database_argument.h"
#include "common/directory_listing.h"
#include "common/regular_file.h"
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
  // Every PATH must exist before anything is imported, so a typo changes nothing; a named
  // FIFO or device is refused as well, since reading it could wait forever.
  for (int i = 1; i < argc; ++i) {
    struct stat info {};
    if (stat(argv[i], &info) != 0) return reportError(kExitInputOutput, "%s: %s", argv[i], std::strerror(errno));
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
      return reportError(kExitInputOutput, "%s: not a regular file", argv[i]);
  }
  installStatusPrinter(context);
  MiniPicDatabase database;
  if (const int code = openDatabaseArgument(context, argv[0], database, DatabaseUse::Change)) return code;

  // Every folder is listed first, so that the files of all PATHs can be read and resampled
  // ahead on every core; they are then imported one by one in order, as before. A folder
  // that cannot be listed ends the import when its turn comes, as it always did. A folder's
  // entry that is not a regular file is skipped at its turn, as the scan skips it, and never
  // given to the readers.
  struct Step {
    int argument;
    bool fromFolder;
    bool skipped;  // an entry that is not a regular file: its name
    std::string name;
    bool unlisted;     // a folder that cannot be listed
    int listingError;  // and its errno
  };
  std::vector<Step> steps;
  std::vector<ImportFile> files;
  for (int i = 1; i < argc; ++i) {
    struct stat info {};
    if (stat(argv[i], &info) == 0 && S_ISDIR(info.st_mode)) {
      const std::string folder = folderWithoutSeparator(argv[i]);
      std::vector<std::string> names;
      if (!listDirectory(folder.empty() ? "/" : folder, names)) {
        steps.push_back({i, true, false, "", true, errno});
        break;
      }
      for (const std::string& name : names) {
        const std::string path = joinScanPath(folder, name);
        const bool special = isSpecialFile(path);
        if (!special) files.push_back({name, path});
        steps.push_back({i, true, special, special ? name : "", false, 0});
      }
    } else {
      const char* slash = std::strrchr(argv[i], '/');
      files.push_back({slash ? slash + 1 : argv[i], argv[i]});
      steps.push_back({i, false, false, "", false, 0});
    }
  }
  WorkerPool pool(availableThreads());
  ImportAhead* ahead = startImportAhead(std::move(files), &pool);
  if (ahead == nullptr) return reportError(kExitInputOutput, "out of memory");

  ImportCounts counts;
  int exitCode = kExitSuccess;
  for (const Step& step : steps) {
    if (step.unlisted) {
      stopImportAhead(ahead);
      return reportError(kExitInputOutput, "%s: %s", argv[step.argument], std::strerror(step.listingError));
    }
    if (step.skipped) {
      counts.add(skipEntry(database, step.name.c_str()));
      continue;
    }
    const ImportResult result = importNextFile(*ahead, database);
    counts.add(result);
    // A file named on the command line that does not read is an error; the rest is kept.
    if (!step.fromFolder && result == ImportResult::Unreadable)
      exitCode = reportError(kExitInputOutput, "%s: %s", argv[step.argument], pictureReadFailure(argv[step.argument]));
  }
  stopImportAhead(ahead);
  if (!saveDatabaseArgument(database)) return kExitInputOutput;
  reportLine(context, "imported %d, skipped %d, unreadable %d", counts.imported, counts.skipped, counts.unreadable);
  return exitCode;
}
