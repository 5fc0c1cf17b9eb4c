// Paths of files that are replaced: where a file really lives when its name is a symbolic
// link, and the folder a temporary file beside it goes in.
#pragma once

#include <string>

#include "common/file_failure.h"

// The path a file is really at: while the last component is a symbolic link, its target
// (a relative target taken from the link's folder), at most 40 links deep. A name that is
// no link, or names nothing yet, is its own answer; a link to nothing gives the path the
// link points to, where the file would be made. False, with *failure set (ELOOP, ...), when
// a link cannot be followed.
bool resolveFinalLinks(const std::string& path, std::string* real, FileFailure* failure);

// The folder of path ("." for a bare name, "/" for a name at the root).
std::string folderOf(const std::string& path);

// path's folder and a file name joined, as a path beside path.
std::string besidePath(const std::string& path, const std::string& name);
