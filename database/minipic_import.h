// Turning one picture file into a new MiniPic at the head of a database.
#pragma once

#include "database/minipic.h"

struct PixelImage;

// What became of a file: the status line tells the user; the batch tool counts.
enum class ImportResult {
  Imported,    // a new MiniPic is at the head
  Skipped,     // the name has no enabled picture extension: "Skipping: <name>"
  Unreadable,  // the file could not be read as a picture: "Loading: <name>" stays shown
};

// Imports the picture at path as a MiniPic named after fileTitle (the file's name without
// its directory, at most 511 characters), lower-cased and cut as cutMiniPicName cuts it.
// The five levels are each resampled from the loaded picture (box average, fill).
ImportResult importPictureFile(MiniPicDatabase& database, const char* fileTitle, const char* path);

// One file's import up to the point where it would touch the database or the status line:
// the name, the loaded picture's five levels in a MiniPic of its own. Preparing touches no
// shared state, so different files may be prepared on different threads at once.
struct PreparedImport {
  char name[512] = {};         // the lower-cased file name the status texts show
  bool accepted = false;       // the name has an enabled picture extension
  bool loaded = false;         // the picture was read and its record made: "Resizing" is due
  MiniPic* miniPic = nullptr;  // all five levels made; owned here until finishImport
};

PreparedImport prepareImport(const char* fileTitle, const char* path);

// Shows the status texts importPictureFile shows for the prepared file, in the same order,
// and links its MiniPic at the head of database. Afterwards prepared owns nothing.
ImportResult finishImport(MiniPicDatabase& database, PreparedImport& prepared);

// Releases what a prepared import holds without showing or linking anything.
void discardPreparedImport(PreparedImport& prepared);

// The name field of a MiniPic from a (lower-cased) file name: its first 63 bytes, less a
// UTF-8 character that the cut would split, zero-terminated in kNameBytes.
void cutMiniPicName(char* name, const char* text);

// Fills the five levels of miniPic (whose landscape flag is set) from picture, each resampled
// from the picture itself, never from the level before (box average, fill). False when a
// resampling fails.
bool fillMiniPicLevels(const PixelImage* picture, MiniPic* miniPic);

// Lower-cases the ASCII capitals A to Z of text in place; every other byte stays.
void lowerCaseAscii(char* text);
