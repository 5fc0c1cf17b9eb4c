// Bringing another program's change of a database file into the database in memory, when a
// save finds that the file changed since this program last read or wrote it (the desktop
// program holds no lock between its saves, so the batch tool or a second window may have
// saved in between). Nothing committed by either side is lost:
//  - records the other program added (in the file, not in what this program last saw of it)
//    come in, right behind the records this program added since, in the file's order;
//  - records the other program removed (in what this program saw, no longer in the file) go,
//    unless the file is damaged (not whole entries), which is taken for damage, not removal;
//  - everything else stays as it is in memory, in memory's order.
// Records are told apart by content (recordDigest); equal records are interchangeable.
#pragma once

#include <cstdint>
#include <vector>

#include "database/database_entries.h"
#include "database/minipic.h"

// base: the digests of the records the file held when this program last read or wrote it.
// Takes the records it brings in out of file. True when the list changed. Out of memory it
// throws std::bad_alloc, and only before it has changed anything.
bool mergeFileChanges(MiniPicDatabase& database, const std::vector<std::uint64_t>& base, FileRecords& file);
