// Opening files that must be regular files: a FIFO, a device or a folder under a file's name
// is refused without ever waiting on it (opening a FIFO for reading blocks until a writer
// comes; reading a device may never end).
#pragma once

#include <string>

#include "common/file_failure.h"

// Opens path with flags (O_RDONLY, O_RDWR, ... ; O_CLOEXEC and O_NOCTTY are added) without
// blocking, and keeps it only when it is a regular file; the descriptor then blocks as
// usual. -1 with *failure set otherwise (NotRegularFile, or the system's reason).
int openRegularFile(const std::string& path, int flags, FileFailure* failure);

// True when path names something that exists and is not a regular file (a symbolic link
// counts as what it points to). Nothing is opened, so a FIFO is not woken.
bool isSpecialFile(const std::string& path);
