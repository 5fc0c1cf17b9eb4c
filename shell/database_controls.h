// The "Database Controls" group: the Name edit, its chooser, "+ Directory", "+ File" and
// "- File". The shell shows the choosers, enables the buttons and decides which database is
// open; the engine's database calls do the rest.
#pragma once

#include <string>

void databaseNameEdited();
void chooseDatabaseFile();
void addOnePictureFile();
void addPictureDirectory();
void removeSelectedMiniPic();

// One directory-scan step; the picture choosers then start from the path it formed.
void scanOneEntry();

// The program is closing: a scan under way ends, the entries it took saved when a save of
// them is due.
void finishDirectoryScan();

// The Name edit's text changed (typed or set): the database named by the text with ".qdb"
// appended becomes the open one, unless that is already its name (ignoring letter case).
// A text longer than 507 characters is refused: the name would not fit in 511.
void openDatabaseNamed(const char* editText);

// The Name edit's text for a database chosen as chosenFileName: the file's name without its
// directory and without its last four characters (the whole name when it is shorter).
std::string nameEditText(const char* chosenFileName);
