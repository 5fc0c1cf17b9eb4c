// The program's one open database and the name it is stored under.
#pragma once

#include "database/minipic.h"

// The open database, or nullptr before a database name was first given (which is not the
// same as an open empty database).
MiniPicDatabase* openDatabase();
void setOpenDatabase(MiniPicDatabase* database);

// The name the open database is stored under (at most 511 characters), empty at start-up.
const char* databaseName();
void setDatabaseName(const char* name);
