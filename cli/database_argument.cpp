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

bool openDatabaseArgument(const char* db) {
  const std::string fileName = databaseFileName(db);
  struct stat info {};
  if (stat(fileName.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      reportError(kExitInputOutput, "%s: is a folder, not a database", fileName.c_str());
      return false;
    }
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (file == nullptr) {
      reportError(kExitInputOutput, "%s: %s", fileName.c_str(), std::strerror(errno));
      return false;
    }
    std::fclose(file);
  } else if (errno != ENOENT) {
    reportError(kExitInputOutput, "%s: %s", fileName.c_str(), std::strerror(errno));
    return false;
  }
  setDatabaseName(db);
  loadDatabase(databaseName());
  return true;
}

bool saveDatabaseArgument() {
  if (saveDatabase(*openDatabase())) return true;
  reportError(kExitInputOutput, "%s: the database cannot be written",
              databaseFileName(databaseName()).c_str());
  return false;
}
