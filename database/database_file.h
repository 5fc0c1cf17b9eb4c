// The database file: nothing but MiniPic records, each behind the marker byte 0xFF.
//
// Entry layout (all integers little-endian); entry n starts at byte n * 16445:
//   offset  size   content
//   0       1      marker 0xFF
//   1       4      next link: no meaning in the file, written as 0, ignored when read
//   5       4      prev link: likewise
//   9       4      landscape, 32-bit signed; kept as read, non-zero means landscape
//   13      64     name, lower-case, zero-terminated within the field
//   77      16368  levels 0 to 4, 4 bytes a pixel (blue, green, red, unused), rows top down
// There is no header, count or trailer; an empty database is an empty file.
#pragma once

#include <string>

#include "database/minipic.h"

// Bytes of one file entry: the marker and the record.
constexpr std::size_t kDatabaseEntryBytes = 1 + kMiniPicRecordBytes;

// The file a database name is stored in: the name itself when it contains ".qdb" anywhere
// (case-sensitive), otherwise the name with ".qdb" appended.
std::string databaseFileName(const char* name);

// Writes database to the file of databaseFileName(database.name). The new content goes to a
// temporary file beside it, which then replaces the old file, so a failed save leaves the old
// file whole. Shows "Saving Database: <name>" and clears the status line; on failure shows
// "Cannot save database: <name>" and returns false. With unchanged (the list is as it was at
// the caller's last successful save), a file of the list's size is taken to hold it already:
// the texts are shown and nothing is written.
bool saveDatabase(const MiniPicDatabase& database, bool unchanged = false);

// What a load found.
struct DatabaseLoad {
  bool fileRead = false;  // the file could be opened (a missing file is an empty database)
};

// Empties database and fills it from the file of its name: the list runs in the reverse of
// the file's order. A missing or unreadable file leaves it empty. Reading stops at a marker
// other than 0xFF and drops an entry the file ends inside. Tells of the emptying
// (DatabaseChange::Opened) before reading and, when the file was read, of the records
// (DatabaseChange::Loaded), with "Loading Database: <name>" shown while reading.
DatabaseLoad loadDatabase(MiniPicDatabase& database);
