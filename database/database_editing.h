// What the database controls do: the Name edit, the database chooser's result, "+ File"
// and "- File". The shell shows the choosers and enables the buttons; these do the rest.
#pragma once

#include "database/minipic.h"

// The Name edit's text changed (typed or set): the database named by the text with ".qdb"
// appended becomes the open one, unless that is already its name (ignoring letter case).
// A text longer than 507 characters is refused: the name would not fit in 511.
void databaseNameChanged(const char* editText);

// The database chooser returned chosenFileName: the file's name without its directory
// becomes the database name (opened in the working directory) and is loaded. Returns the
// text for the Name edit: that name without its last four characters, or the whole name
// when it is shorter than four. The text lives until the next call.
const char* chooseDatabase(const char* chosenFileName);

// "+ File" after the picture chooser: imports the file, redraws the grid, saves.
void addPictureFile(const char* fileName, const char* fullPath);

// "- File" on the grid's selection: unlinks and releases selected if it is in the open
// database, saves and redraws the grid. True when it was removed.
bool removeMiniPic(MiniPic* selected);

// Unlinks miniPic from database and releases it; false (nothing changed) when it is not
// in the list.
bool unlinkMiniPic(MiniPicDatabase& database, MiniPic* miniPic);
