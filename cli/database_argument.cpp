#include "cli/database_argument.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_messages.h"
#include "common/engine_events.h"
#include "common/text_copy.h"
#include "database/database_file.h"

void installStatusPrinter(const CliContext& context) {
  EngineEvents events;
  events.context = const_cast<CliContext*>(&context);
  events.status = [](void* c, const char* text) {
    // An empty text only clears the status line.
    if (text[0] != '\0') reportLine(*static_cast<const CliContext*>(c), "%s", text);
  };
  installEngineEvents(events);
}

int openDatabaseArgument(const char* db, MiniPicDatabase& database) {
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
  copyText(database.name, sizeof database.name, db);
  loadDatabase(database);
  return kExitSuccess;
}

bool saveDatabaseArgument(const MiniPicDatabase& database) {
  if (saveDatabase(database)) return true;
  reportError(kExitInputOutput, "%s: the database cannot be written",
              databaseFileName(database.name).c_str());
  return false;
}
