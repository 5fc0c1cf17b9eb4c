// Turning one picture file into a new MiniPic at the head of a database.
#pragma once

#include "database/minipic.h"

// What became of a file: the status line tells the user; the batch tool counts.
enum class ImportResult {
  Imported,    // a new MiniPic is at the head
  Skipped,     // the name has no enabled picture extension: "Skipping: <name>"
  Unreadable,  // the file could not be read as a picture: "Loading: <name>" stays shown
};

// Imports the picture at path as a MiniPic named after fileTitle (the file's name without
// its directory, at most 511 characters), lower-cased and cut to 63 characters. The five
// levels are each resampled from the loaded picture (box average, fill).
ImportResult importPictureFile(MiniPicDatabase& database, const char* fileTitle, const char* path);

// Lower-cases the ASCII capitals A to Z of text in place; every other byte stays.
void lowerCaseAscii(char* text);
