// Lists a folder's entries in a reproducible order, so that a scan in the desktop program
// and an import in the batch tool see the same files in the same order.
#pragma once

#include <string>
#include <vector>

// Fills names with every entry of directory (subdirectories included): "." and ".." first,
// then the rest in bytewise name order. False when the directory cannot be opened.
bool listDirectory(const std::string& directory, std::vector<std::string>& names);
