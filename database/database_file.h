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

#include "common/file_failure.h"
#include "database/minipic.h"

// Bytes of one file entry: the marker and the record.
constexpr std::size_t kDatabaseEntryBytes = 1 + kMiniPicRecordBytes;

// The file a database name is stored in: the name itself when it contains ".qdb" anywhere
// (case-sensitive), otherwise the name with ".qdb" appended.
std::string databaseFileName(const char* name);

// Writes database to the file of databaseFileName(database.name): the real file, when the
// name is a symbolic link. Takes the file's change lock (database_file_lock.h) for the save,
// waiting a second at most for another program's save; the batch tool holds it already.
//
// When the file changed since this database last read or wrote it (another program saved
// in between), that change is brought in first (database_merge.h) and the database tells of
// the edit (DatabaseChange::Edited). A database never loaded or saved replaces the file's
// content. The new content goes to a temporary file beside the file, synced, which then
// replaces the old file, and the folder is synced, so a failed save, a killed process or a
// power cut leaves the old file whole; the new file keeps the old one's permissions and,
// where the process may, owner and group. A file with more than one name is written in
// place instead (database_in_place.h), so the names stay one file. Stale temporary files of
// processes that are gone are removed from the folder on the first save.
//
// Shows "Saving Database: <name>" and clears the status line; on failure shows "Cannot save
// database: <name>", returns false and, with failure, says why. A file that the load could
// not read, or that is not a regular file, is never replaced. With unchanged (the list is
// as it was at this database's last successful save), a file still as that save left it is
// taken to hold it already: the texts are shown and nothing is written.
bool saveDatabase(MiniPicDatabase& database, bool unchanged = false, FileFailure* failure = nullptr);

// What a load found.
struct DatabaseLoad {
  bool fileRead = false;  // the file could be opened (a missing file is an empty database)
  bool failed = false;    // the file is there but could not be read: why
  FileFailure failure;
};

// Empties database and fills it from the file of its name: the list runs in the reverse of
// the file's order. A missing or unreadable file leaves it empty; only a regular file is
// read (a FIFO or device is never opened for reading, so never waited on), and never more
// than it held when reading began. Reading stops at a marker other than 0xFF and drops an
// entry the file ends inside. Waits while another program writes the file in place. Tells
// of the emptying (DatabaseChange::Opened) before reading and, when the file was read, of
// the records (DatabaseChange::Loaded), with "Loading Database: <name>" shown while reading.
DatabaseLoad loadDatabase(MiniPicDatabase& database);

// How holdDatabaseFile went.
enum class DatabaseHold {
  Held,    // the change lock is held until the database goes
  Busy,    // another program holds it (only without wait)
  Failed,  // the file or its folder cannot be written: failure says why
};

// Takes the change lock of the database's file for everything that follows, until the
// database is destroyed: a load, edits and saves are then one change that no other program
// can come between (the batch tool holds it from its load to its save). With wait, waits
// for another program's change to end. Fails at once, before any work, when the file or its
// folder cannot be written. A missing file is made empty for the lock, and removed again if
// nothing is saved into it.
DatabaseHold holdDatabaseFile(MiniPicDatabase& database, bool wait, FileFailure* failure);
