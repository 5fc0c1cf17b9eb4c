// The DB argument of import, list and remove: opening the database it names, and showing the
// engine's status texts on stderr.
#pragma once

// Prints every non-empty status text of the engine as one line on stderr (unless quiet).
void installStatusPrinter();

// Makes db the database name and loads its file; a missing file is an empty database. False,
// with the message printed, when the file exists but cannot be read, since writing the
// database back would then destroy it.
bool openDatabaseArgument(const char* db);

// Saves the open database; false, with the message printed, when it cannot be written.
bool saveDatabaseArgument();
