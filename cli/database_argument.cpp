#include "cli/database_argument.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_messages.h"
#include "common/feedback.h"
#include "database/database_file.h"
#include "database/open_database.h"

void installStatusPrinter() {
  FeedbackHooks hooks;
  hooks.setStatus = [](const char* text) {
    if (text[0] != '\0') reportLine("%s", text);  // an empty text only clears the status line
  };
  setFeedbackHooks(hooks);
}

int openDatabaseArgument(const char* db) {
  // The engine keeps the name in 511 characters; a cut name would open another file.
  if (std::strlen(db) > kLongestDatabaseName)
    return reportError(kExitUsage, "DB %s: the name is longer than %zu characters", db,
                       kLongestDatabaseName);
  const std::string fileName = databaseFileName(db);
  struct stat info {};
  if (stat(fileName.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      return reportError(kExitInputOutput, "%s: is a folder, not a database", fileName.c_str());
    }
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (file == nullptr)
      return reportError(kExitInputOutput, "%s: %s", fileName.c_str(), std::strerror(errno));
    std::fclose(file);
  } else if (errno != ENOENT) {
    return reportError(kExitInputOutput, "%s: %s", fileName.c_str(), std::strerror(errno));
  }
  setDatabaseName(db);
  loadDatabase(databaseName());
  return kExitSuccess;
}

bool saveDatabaseArgument() {
  if (saveDatabase(*openDatabase())) return true;
  reportError(kExitInputOutput, "%s: the database cannot be written",
              databaseFileName(databaseName()).c_str());
  return false;
}
