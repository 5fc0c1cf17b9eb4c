// The DB argument of import, list, remove and compose: opening the database it names, and
// showing the engine's status texts on stderr.
#pragma once

#include <cstddef>

#include "cli/cli_messages.h"
#include "database/minipic.h"

// Prints every non-empty status text of the engine as one line on stderr (unless quiet).
// context must outlive the commands that follow.
void installStatusPrinter(const CliContext& context);

// The most characters a database name holds.
constexpr std::size_t kLongestDatabaseName = kDatabaseNameBytes - 1;

// What the command does with the database.
enum class DatabaseUse {
  Read,    // list, compose: loaded as it is
  Change,  // import, remove: held (the file's change lock) from the load to the save, so no
           // other program's change comes between; waits, saying so, while another holds it
};

// Names database db and loads its file; a missing file is an empty database. Returns 0, or
// the exit code with the message printed: 2 for a name longer than a database name holds, 1
// when the file exists but is not a regular file or cannot be read (writing the database
// back would then destroy it), and, for a change, when the file or its folder cannot be
// written (said before any work is done).
int openDatabaseArgument(const CliContext& context, const char* db, MiniPicDatabase& database, DatabaseUse use);

// Saves database; false, with the message and its reason printed, when it cannot be written.
bool saveDatabaseArgument(MiniPicDatabase& database);
