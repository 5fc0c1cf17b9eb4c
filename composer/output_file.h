// A file written beside its final name and renamed into place once it is complete, so that a
// failed write never leaves a half-written file under the name (an older one is kept).
#pragma once

#include <cstdio>
#include <functional>

// Calls write with the open file; true when it returned true and the file was flushed,
// closed and renamed to path.
bool writeFileInPlace(const char* path, const std::function<bool(std::FILE*)>& write);
