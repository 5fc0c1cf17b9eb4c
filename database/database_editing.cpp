/*
 * Changes the list in memory and then saves it; the results tell of the import or the unlinking,
 * not of the save.
 */
#include "database/database_editing.h"

#include "common/engine_events.h"
#include "database/database_file.h"

// The announcement and the save follow whatever result the import gives.
ImportResult addPictureFile(MiniPicDatabase& database, const char* fileName, const char* fullPath) {
  const ImportResult result = importPictureFile(database, fileName, fullPath);
  emitDatabaseChanged(database, DatabaseChange::Edited);
  saveDatabase(database);
  return result;
}

bool removeMiniPic(MiniPicDatabase& database, MiniPic* miniPic) {
  if (!unlinkMiniPic(database, miniPic)) return false;
  saveDatabase(database);
  emitDatabaseChanged(database, DatabaseChange::Edited);
  return true;
}
