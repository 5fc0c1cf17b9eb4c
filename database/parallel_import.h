// Importing many files with their reading and resampling done ahead on worker threads,
// while the caller takes the files one by one in their given order. The database, the
// status texts and their order come out exactly as importPictureFile would leave them for
// the same files one after the other.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "database/minipic_import.h"

class WorkerPool;

// One file to import: its name without the directory, and the path it is opened by.
struct ImportFile {
  std::string fileTitle;
  std::string path;
};

// The memory all the files being prepared at once may take through the picture allocation
// hooks: 1 GiB, the largest picture a reader decodes, so a picture at that limit is
// prepared alone while files of a few megapixels still go all at once.
constexpr std::size_t kImportMemoryBudget = std::size_t{1} << 30;

struct ImportAhead;

// Starts preparing files on the pool's threads besides the caller's (none without a pool or
// with a one-thread pool: every file is then prepared by importNextFile itself, exactly as
// importPictureFile does). The pool's threads are busy with the import until
// stopImportAhead. A thread about to allocate more than the budget leaves to the files in
// hand waits until they are done, unless its file is the earliest in hand: that one always
// proceeds, so the import never stalls and one file alone may pass the budget. Returns
// nullptr only when memory runs out.
ImportAhead* startImportAhead(std::vector<ImportFile> files, WorkerPool* pool,
                              std::size_t memoryBudget = kImportMemoryBudget);

// Imports the next file in order into database: waits until it is prepared (or prepares
// it), then shows its status texts and links its MiniPic. While the file is being prepared
// elsewhere, the caller prepares later files nobody has begun when helpAhead is set (the
// batch tool), and only waits when it is not (the desktop program, whose step must stay
// short). Call at most once per file.
ImportResult importNextFile(ImportAhead& ahead, MiniPicDatabase& database, bool helpAhead = true);

// Whether importNextFile would find the next file prepared, waiting up to `wait` for the
// worker preparing it: a step that must stay short (the desktop program's) takes the file
// on a later turn rather than wait out a large photo's decode. True at once when no worker
// runs (importNextFile then prepares the file itself) or every file is imported.
bool nextFilePrepared(ImportAhead& ahead, std::chrono::milliseconds wait);

// Files given and files imported so far.
std::size_t importFileCount(const ImportAhead& ahead);
std::size_t importedFileCount(const ImportAhead& ahead);

// Stops the workers, waits for them, and releases every file prepared but not imported.
// nullptr is ignored.
void stopImportAhead(ImportAhead* ahead);
