/*
 * Opens, loads and saves the database a command names, turning each failure into a printed message
 * and an exit code. Opening checks the name and the file first, then takes the hold if the command
 * will change the database, and loads last. Saving finds the file again through the name that
 * opening stored in the database, so it must come after a successful open.
 */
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
  // The events carry a plain void pointer; the callback casts it back to const, so the context is
  // never modified through it.
  events.context = const_cast<CliContext*>(&context);
  events.status = [](void* c, const char* text) {
    // An empty text only clears the status line.
    if (text[0] != '\0') reportLine(*static_cast<const CliContext*>(c), "%s", text);
  };
  installEngineEvents(events);
}

namespace {

int cannotBeWritten(const std::string& fileName, const FileFailure& failure) {
  return reportError(kExitInputOutput, "%s: the database cannot be written: %s", fileName.c_str(),
                     describeFailure(failure));
}

}  // namespace

int openDatabaseArgument(const CliContext& context, const char* db, MiniPicDatabase& database, DatabaseUse use) {
  // The engine keeps the name in 511 characters; a cut name would open another file.
  if (std::strlen(db) > kLongestDatabaseName)
    return reportError(kExitUsage, "DB %s: the name is longer than %zu characters", db, kLongestDatabaseName);
  const std::string fileName = databaseFileName(db);
  struct stat info {};
  if (stat(fileName.c_str(), &info) == 0) {
    // Looked at without opening it: a FIFO would keep an open waiting for a writer.
    if (S_ISDIR(info.st_mode))
      return reportError(kExitInputOutput, "%s: is a folder, not a database", fileName.c_str());
    if (!S_ISREG(info.st_mode))
      return reportError(kExitInputOutput, "%s: not a regular file, not a database", fileName.c_str());
  } else if (errno != ENOENT) {
    return reportError(kExitInputOutput, "%s: %s", fileName.c_str(), std::strerror(errno));
  }
  // Set before the hold and the load, which are given only the database and no file name. It keeps
  // db as typed, not fileName.
  copyText(database.name, sizeof database.name, db);
  if (use == DatabaseUse::Change) {
    FileFailure failure;
    // The first try does not wait, so the waiting line appears only when another program really
    // has the file; the second try waits.
    DatabaseHold hold = holdDatabaseFile(database, false, &failure);
    if (hold == DatabaseHold::Busy) {
      reportLine(context, "Waiting for %s: in use by another program", fileName.c_str());
      hold = holdDatabaseFile(database, true, &failure);
    }
    // Covers both tries, and stops before loading.
    if (hold != DatabaseHold::Held) return cannotBeWritten(fileName, failure);
  }
  const DatabaseLoad load = loadDatabase(database);
  if (load.failed) return reportError(kExitInputOutput, "%s: %s", fileName.c_str(), describeFailure(load.failure));
  return kExitSuccess;
}

bool saveDatabaseArgument(MiniPicDatabase& database) {
  FileFailure failure;
  if (saveDatabase(database, false, &failure)) return true;
  cannotBeWritten(databaseFileName(database.name), failure);
  return false;
}
