// The directory scan: imports one entry of a directory per idle turn, saving the database
// after each. Entries come in the order listDirectory gives ("." and ".." first, then
// bytewise name order), so the batch tool's import of a folder sees the same order.
#pragma once

#include <string>

// After the "+ Directory" chooser: the directory of chosenFullPath (the path without its
// last component) is listed. True when an entry is waiting, that is, the scan is active.
// Needs an open database.
bool startDirectoryScan(const char* chosenFullPath);

// True while an entry is waiting for directoryScanStep.
bool isScanActive();

// Imports the waiting entry (directory and name joined by '/'), saves the database, moves
// to the next entry (the scan ends after the last) and redraws the grid.
void directoryScanStep();

// The full path the last step formed: the picture choosers start from it.
const char* lastScanPath();

// directory and name joined by '/'; an empty directory stands for the root.
std::string joinScanPath(const std::string& directory, const std::string& name);
