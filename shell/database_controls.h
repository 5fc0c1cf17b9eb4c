// The "Database Controls" group: the Name edit, its chooser, "+ Directory", "+ File" and
// "- File". The shell shows the choosers and enables the buttons; the database does the rest.
#pragma once

void databaseNameEdited();
void chooseDatabaseFile();
void addOnePictureFile();
void addPictureDirectory();
void removeSelectedMiniPic();

// One directory-scan step; the picture choosers then start from the path it formed.
void scanOneEntry();
