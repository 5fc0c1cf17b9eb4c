/*
 * Holds one pointer and one name, set independently; replacing the pointer does not release the
 * database it pointed to.
 */
#include "database/open_database.h"

#include "common/panel_texts.h"

namespace {
MiniPicDatabase* database = nullptr;
char name[512] = {};
}  // namespace

MiniPicDatabase* openDatabase() { return database; }
void setOpenDatabase(MiniPicDatabase* d) { database = d; }
const char* databaseName() { return name; }
void setDatabaseName(const char* text) { copyText(name, sizeof name, text); }
