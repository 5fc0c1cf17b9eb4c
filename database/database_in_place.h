// Writing a database file that has more than one name (hard links) in place, so that every
// name keeps seeing the one file; a rename would give this name a new file and leave the
// others on the old one.
//
// A write in place can be cut short (the process killed, the power gone) with the file half
// old and half new. So the new content is first made whole and synced in a copy beside the
// file, and only then written over it; the copy goes once the file holds it all. The copy's
// name (".qdb-copy-<inode>") says which file it is for. Whoever next takes the file's change
// lock and finds the copy finishes the write from it (finishInterruptedWrite); a reader that
// finds it reads the copy instead of the file (openInterruptedCopy).
#pragma once

#include <string>

#include "common/file_failure.h"
#include "common/temporary_files.h"

// Writes the content of written (a temporary file beside the real file, holding the whole
// new content) over the file fd, which is locked for changes and named realPath.
bool writeInPlace(int fd, const std::string& realPath, TemporaryFile& written, FileFailure* failure);

// Finishes a write in place of fd's file that was cut short, if a copy for it is there.
// Needs the change lock.
bool finishInterruptedWrite(int fd, const std::string& realPath, FileFailure* failure);

// The copy a cut-short write in place of fd's file left, open for reading; -1 when none.
int openInterruptedCopy(int fd, const std::string& realPath);
