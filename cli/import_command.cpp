// quiltora-cli import DB PATH...: files as "+ File" imports them, folders as a directory scan
// would, and the database written once at the end.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/database_argument.h"
#include "common/directory_listing.h"
#include "database/directory_scan.h"
#include "database/minipic_import.h"
#include "database/open_database.h"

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

int runImport(int argc, char** argv) {
  if (argc < 2) return reportError(kExitUsage, "usage: quiltora-cli import DB PATH...");
  // Every PATH must exist before anything is imported, so a typo changes nothing.
  for (int i = 1; i < argc; ++i) {
    struct stat info {};
    if (stat(argv[i], &info) != 0) return reportError(kExitInputOutput, "%s: %s", argv[i], std::strerror(errno));
  }
  installStatusPrinter();
  if (!openDatabaseArgument(argv[0])) return kExitInputOutput;
  MiniPicDatabase& database = *openDatabase();
  ImportCounts counts;
  int exitCode = kExitSuccess;
  for (int i = 1; i < argc; ++i) {
    struct stat info {};
    if (stat(argv[i], &info) == 0 && S_ISDIR(info.st_mode)) {
      const std::string folder = folderWithoutSeparator(argv[i]);
      std::vector<std::string> names;
      if (!listDirectory(folder.empty() ? "/" : folder, names))
        return reportError(kExitInputOutput, "%s: %s", argv[i], std::strerror(errno));
      for (const std::string& name : names)
        counts.add(importPictureFile(database, name.c_str(), joinScanPath(folder, name).c_str()));
    } else {
      const char* slash = std::strrchr(argv[i], '/');
      const ImportResult result = importPictureFile(database, slash ? slash + 1 : argv[i], argv[i]);
      counts.add(result);
      // A file named on the command line that does not read is an error; the rest is kept.
      if (result == ImportResult::Unreadable)
        exitCode = reportError(kExitInputOutput, "%s: %s", argv[i], pictureReadFailure(argv[i]));
    }
  }
  if (!saveDatabaseArgument()) return kExitInputOutput;
  reportLine("imported %d, skipped %d, unreadable %d", counts.imported, counts.skipped,
             counts.unreadable);
  return exitCode;
}
