// Importing many files with their reading and resampling done ahead on worker threads,
// while the caller takes the files one by one in their given order. The database, the
// status texts and their order come out exactly as importPictureFile would leave them for
// the same files one after the other.
#pragma once

#include <string>
#include <vector>

#include "database/minipic_import.h"

class WorkerPool;

// One file to import: its name without the directory, and the path it is opened by.
struct ImportFile {
  std::string fileTitle;
  std::string path;
};

struct ImportAhead;

// Starts preparing files on the pool's threads besides the caller's (none without a pool or
// with a one-thread pool: every file is then prepared by importNextFile itself, exactly as
// importPictureFile does). The pool's threads are busy with the import until
// stopImportAhead. Returns nullptr only when memory runs out.
ImportAhead* startImportAhead(std::vector<ImportFile> files, WorkerPool* pool);

// Imports the next file in order into database: waits until it is prepared (or prepares
// it), then shows its status texts and links its MiniPic. Call at most once per file.
ImportResult importNextFile(ImportAhead& ahead, MiniPicDatabase& database);

// Stops the workers, waits for them, and releases every file prepared but not imported.
// nullptr is ignored.
void stopImportAhead(ImportAhead* ahead);
