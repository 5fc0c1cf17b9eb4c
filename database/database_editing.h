// Edits of a database that are saved at once: adding one picture file and removing one
// MiniPic. Each tells of the edit (DatabaseChange::Edited) at the point where whoever shows
// the database redraws it, and returns what became of it.
#pragma once

#include "database/minipic.h"
#include "database/minipic_import.h"

// Imports the file (fileName without its directory, opened by fullPath), tells of the edit,
// then saves the database.
ImportResult addPictureFile(MiniPicDatabase& database, const char* fileName, const char* fullPath);

// Unlinks and releases miniPic if it is in database, saves, then tells of the edit. False,
// with nothing done, when it is not in the list.
bool removeMiniPic(MiniPicDatabase& database, MiniPic* miniPic);
