// The DB argument of import, list and remove: opening the database it names, and showing the
// engine's status texts on stderr.
#pragma once

// Prints every non-empty status text of the engine as one line on stderr (unless quiet).
void installStatusPrinter();

#include <cstddef>

// The most characters a database name holds.
constexpr std::size_t kLongestDatabaseName = 511;

// Makes db the database name and loads its file; a missing file is an empty database.
// Returns 0, or the exit code with the message printed: 2 for a name longer than the
// database name holds, 1 when the file exists but cannot be read (writing the database back
// would then destroy it).
int openDatabaseArgument(const char* db);

// Saves the open database; false, with the message printed, when it cannot be written.
bool saveDatabaseArgument();
